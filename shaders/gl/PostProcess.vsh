#version 120
// Full-screen passes: the quad's corners (-1, -1) to (1, 1) become texture coordinates
// (0, 0) to (1, 1), GL's own orientation, so that a target drawn by GL reads upright.

attribute vec2 position;

varying vec2 vTexcoord;

void main() {
    gl_Position = vec4(position, 0.0, 1.0);
    vTexcoord = position * 0.5 + 0.5;
}
