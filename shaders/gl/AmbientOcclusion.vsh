#version 120
// The full-screen quad of the occlusion estimate; vNdc is the pixel's position in the viewport (-1 to 1) for unprojecting it.

attribute vec2 position;

varying vec2 vNdc;

void main() {
    gl_Position = vec4(position, 0.0, 1.0);
    vNdc = position;
}
