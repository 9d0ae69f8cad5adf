#version 120
// Shadow casters: the distance from the light over its range and its square (the two
// moments that the shadow lookups filter). ALPHA_TEST drops fragments whose diffuse
// alpha is not above one half.

uniform float invLightRange;
#ifdef ALPHA_TEST
uniform sampler2D diffuseMap;
#endif

varying vec2 vTexcoord;
varying vec3 vViewPosition;

void main() {
#ifdef ALPHA_TEST
    if (texture2D(diffuseMap, vTexcoord).a <= 0.5) {
        discard;
    }
#endif
    float d = length(vViewPosition) * invLightRange;
    gl_FragColor = vec4(d, d * d, 0.0, 1.0);
}
