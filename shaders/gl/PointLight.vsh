#version 120
// The point light's full-screen quad (limited by scissor and stencil), at the near plane so that the depth test passes everywhere; vNdc is the pixel's position in the viewport (-1 to 1) for unprojecting it.

attribute vec2 position;

varying vec2 vNdc;

void main() {
    gl_Position = vec4(position, -1.0, 1.0);
    vNdc = position;
}
