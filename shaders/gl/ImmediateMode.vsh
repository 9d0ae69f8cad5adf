#version 120
// Immediate-mode vertices in one colour each. Position arrives as two floats (pixels;
// z is then 0) or three (world space); modelViewProj takes it to clip space. The colour
// arrives as four bytes, not normalized.

uniform mat4 modelViewProj;

attribute vec4 position;
attribute vec4 color;

varying vec4 vColor;

void main() {
    gl_Position = modelViewProj * position;
    vColor = color / 255.0;
}
