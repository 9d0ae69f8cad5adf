#version 120
// Textured immediate-mode vertices (images and text, in pixels): as the colour-only
// program, with the texture coordinate passed on.

uniform mat4 modelViewProj;

attribute vec4 position;
attribute vec2 texcoord;
attribute vec4 color;

varying vec2 vTexcoord;
varying vec4 vColor;

void main() {
    gl_Position = modelViewProj * position;
    vTexcoord = texcoord;
    vColor = color / 255.0;
}
