#version 120
// The notebook renderer's unlit and translucent surfaces: the diffuse map as it is,
// plus the emissive colour.

uniform sampler2D diffuseMap;
uniform vec3 emissiveColor;

varying vec2 vTexcoord;

void main() {
    vec4 colour = texture2D(diffuseMap, vTexcoord);
    gl_FragColor = vec4(colour.rgb + emissiveColor, colour.a);
}
