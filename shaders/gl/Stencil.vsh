#version 120
// The light volume whose faces mark the stencil.

uniform mat4 viewProjMatrix;

attribute vec3 position;

void main() {
    gl_Position = viewProjMatrix * vec4(position, 1.0);
}
