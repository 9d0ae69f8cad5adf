#version 120
// Particles: the texture's frame times the particle's colour and fading opacity.

uniform sampler2D texture;

varying vec2 vTexcoord;
varying vec4 vColor;

void main() {
    gl_FragColor = texture2D(texture, vTexcoord) * vColor;
}
