#version 120
// Textured immediate-mode vertices: the vertex colour times the texture.

uniform sampler2D texture;

varying vec2 vTexcoord;
varying vec4 vColor;

void main() {
    gl_FragColor = texture2D(texture, vTexcoord) * vColor;
}
