#version 120
// Immediate-mode vertices in one colour each.

varying vec4 vColor;

void main() {
    gl_FragColor = vColor;
}
