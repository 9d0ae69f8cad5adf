#version 120
// The material pass: the diffuse colour lit by the light buffer (diffuse light in rgb,
// specular intensity in a) plus the specular colour and the emissive colour.

uniform sampler2D diffuseMap;
uniform sampler2D specularMap;
uniform sampler2D lightBuffer;
uniform vec2 invScreenSize;
uniform vec3 emissiveColor;

varying vec2 vTexcoord;

void main() {
    vec4 light = texture2D(lightBuffer, gl_FragCoord.xy * invScreenSize);
    vec4 diffuse = texture2D(diffuseMap, vTexcoord);
    vec3 specular = texture2D(specularMap, vTexcoord).rgb;
    gl_FragColor = vec4(diffuse.rgb * light.rgb + specular * light.a + emissiveColor, diffuse.a);
}
