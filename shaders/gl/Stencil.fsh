#version 120
// Colour writes are off while the light volume marks the stencil.

void main() {
    gl_FragColor = vec4(0.0);
}
