#version 120
// The notebook renderer's vertex shader: the surface in view space for the main light
// (lit per pixel), and the diffuse light of the six vertex lights summed per vertex.
// SKINNING blends up to four bones of the palette (three vec4 per bone, as in
// Mesh.vsh); NORMAL_MAP passes the tangent frame on.

uniform mat4 modelViewProj;
uniform mat4 modelView;
uniform vec3 vlightColor[6];
uniform vec3 vlightPosition[6];  // view space
uniform float vlightInvRange[6];

attribute vec3 position;
attribute vec3 normal;
attribute vec2 texcoord;
#ifdef NORMAL_MAP
attribute vec3 tangent;
attribute vec3 bitangent;
varying vec3 vViewTangent;
varying vec3 vViewBitangent;
#endif
#ifdef SKINNING
uniform vec4 skinningMatrices[192];
attribute vec4 boneIndices;  // 0 to 63
attribute vec4 boneWeights;  // 0 to 255, adding up to 255

// Returns v (w 1 for a point, 0 for a direction) through the weighted bones.
vec3 skin(vec4 v) {
    vec3 result = vec3(0.0);
    for (int k = 0; k < 4; ++k) {
        int bone = int(boneIndices[k] + 0.5) * 3;
        result += vec3(dot(v, skinningMatrices[bone]), dot(v, skinningMatrices[bone + 1]),
                       dot(v, skinningMatrices[bone + 2])) * (boneWeights[k] / 255.0);
    }
    return result;
}
#endif

varying vec2 vTexcoord;
varying vec3 vViewPosition;
varying vec3 vViewNormal;
varying vec3 vVertexLight;

void main() {
#ifdef SKINNING
    vec4 p = vec4(skin(vec4(position, 1.0)), 1.0);
    vec3 n = skin(vec4(normal, 0.0));
#else
    vec4 p = vec4(position, 1.0);
    vec3 n = normal;
#endif
    gl_Position = modelViewProj * p;
    vViewPosition = (modelView * p).xyz;
    vViewNormal = (modelView * vec4(n, 0.0)).xyz;
    vTexcoord = texcoord;
#ifdef NORMAL_MAP
#ifdef SKINNING
    vViewTangent = (modelView * vec4(skin(vec4(tangent, 0.0)), 0.0)).xyz;
    vViewBitangent = (modelView * vec4(skin(vec4(bitangent, 0.0)), 0.0)).xyz;
#else
    vViewTangent = (modelView * vec4(tangent, 0.0)).xyz;
    vViewBitangent = (modelView * vec4(bitangent, 0.0)).xyz;
#endif
#endif
    vec3 viewNormal = normalize(vViewNormal);
    vec3 light = vec3(0.0);
    for (int i = 0; i < 6; ++i) {
        vec3 toLight = vlightPosition[i] - vViewPosition;
        float distance = length(toLight);
        float fade = clamp(1.0 - distance * vlightInvRange[i], 0.0, 1.0);
        light += vlightColor[i] * max(dot(viewNormal, toLight / max(distance, 1e-5)), 0.0) * fade * fade;
    }
    vVertexLight = light;
}
