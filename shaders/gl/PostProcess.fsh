#version 120
// The copy: the source texture as it is.

uniform sampler2D sourceTex;

varying vec2 vTexcoord;

void main() {
    gl_FragColor = texture2D(sourceTex, vTexcoord);
}
