#version 120
// The geometry pass: the first target takes the view-space normal (xyz) and view depth
// (w), the second the specular colour (rgb) and the glossiness (a). ALPHA_TEST drops
// fragments whose diffuse alpha is not above one half.

uniform sampler2D diffuseMap;
uniform sampler2D specularMap;
uniform float glossiness;
#ifdef NORMAL_MAP
uniform sampler2D normalMap;
varying vec3 vViewTangent;
varying vec3 vViewBitangent;
#endif

varying vec2 vTexcoord;
varying vec3 vViewPosition;
varying vec3 vViewNormal;

void main() {
#ifdef ALPHA_TEST
    if (texture2D(diffuseMap, vTexcoord).a <= 0.5) {
        discard;
    }
#endif
    vec3 n = normalize(vViewNormal);
#ifdef NORMAL_MAP
    vec3 m = texture2D(normalMap, vTexcoord).xyz * 2.0 - 1.0;
    n = normalize(m.x * vViewTangent + m.y * vViewBitangent + m.z * n);
#endif
    gl_FragData[0] = vec4(n, vViewPosition.z);
    gl_FragData[1] = vec4(texture2D(specularMap, vTexcoord).rgb, glossiness);
}
