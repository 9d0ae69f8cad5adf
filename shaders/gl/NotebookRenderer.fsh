#version 120
// The notebook renderer's lit surfaces: the diffuse map lit by the main light (per
// pixel, with a specular highlight of the glossiness scaled by the specular map) and by
// the vertex lights, plus the emissive colour. NORMAL_MAP bends the normal by the
// normal map.

uniform sampler2D diffuseMap;
uniform sampler2D specularMap;
uniform float glossiness;
uniform vec3 emissiveColor;
uniform vec3 lightColor;
uniform vec3 lightPosition;  // view space
uniform float invLightRange;
#ifdef NORMAL_MAP
uniform sampler2D normalMap;
varying vec3 vViewTangent;
varying vec3 vViewBitangent;
#endif

varying vec2 vTexcoord;
varying vec3 vViewPosition;
varying vec3 vViewNormal;
varying vec3 vVertexLight;

void main() {
    vec3 n = normalize(vViewNormal);
#ifdef NORMAL_MAP
    vec3 m = texture2D(normalMap, vTexcoord).xyz * 2.0 - 1.0;
    n = normalize(m.x * vViewTangent + m.y * vViewBitangent + m.z * n);
#endif
    vec3 toLight = lightPosition - vViewPosition;
    float distance = length(toLight);
    vec3 l = toLight / max(distance, 1e-5);
    float fade = clamp(1.0 - distance * invLightRange, 0.0, 1.0);
    fade *= fade;
    float diffuse = max(dot(n, l), 0.0) * fade;
    vec3 h = normalize(l - normalize(vViewPosition));
    float specular = diffuse > 0.0 ? pow(max(dot(n, h), 0.0), max(glossiness, 1.0)) * fade : 0.0;
    vec4 colour = texture2D(diffuseMap, vTexcoord);
    vec3 lit = colour.rgb * (lightColor * diffuse + vVertexLight) +
               texture2D(specularMap, vTexcoord).rgb * lightColor * specular + emissiveColor;
    gl_FragColor = vec4(lit, colour.a);
}
