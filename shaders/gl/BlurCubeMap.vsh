#version 120
// One face of the cube being blurred; vNdc is the texel's position on the face (-1 to 1, y upward).

attribute vec2 position;

varying vec2 vNdc;

void main() {
    gl_Position = vec4(position, 0.0, 1.0);
    vNdc = position;
}
