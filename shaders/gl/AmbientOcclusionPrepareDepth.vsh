#version 120
// The full-screen quad of the depth copy.

attribute vec2 position;

varying vec2 vNdc;

void main() {
    gl_Position = vec4(position, 0.0, 1.0);
    vNdc = position;
}
