#version 120
// The ambient light's full-screen quad, at the near plane so that the depth test passes everywhere.

attribute vec2 position;

varying vec2 vNdc;

void main() {
    gl_Position = vec4(position, -1.0, 1.0);
    vNdc = position;
}
