#version 120
// The vertex shader of every surface pass. SKINNING blends up to four bones of the
// palette (three vec4 per bone: the columns of its 4x3 matrix, so that a point p maps
// to (dot(p, c0), dot(p, c1), dot(p, c2)) with p = (x, y, z, 1)); NORMAL_MAP passes the
// tangent frame on. Matrices arrive untransposed from row-vector engine matrices, so
// they multiply from the left here.

uniform mat4 modelViewProj;
uniform mat4 modelView;

attribute vec3 position;
attribute vec3 normal;
attribute vec2 texcoord;
#ifdef NORMAL_MAP
attribute vec3 tangent;
attribute vec3 bitangent;
#endif
#ifdef SKINNING
uniform vec4 skinningMatrices[192];
attribute vec4 boneIndices;  // 0 to 63
attribute vec4 boneWeights;  // 0 to 255, adding up to 255
#endif

varying vec2 vTexcoord;
varying vec3 vViewPosition;
varying vec3 vViewNormal;
#ifdef NORMAL_MAP
varying vec3 vViewTangent;
varying vec3 vViewBitangent;
#endif

#ifdef SKINNING
// Returns v (w 1 for a point, 0 for a direction) through the weighted bones.
vec3 skin(vec4 v) {
    vec3 result = vec3(0.0);
    for (int k = 0; k < 4; ++k) {
        int bone = int(boneIndices[k] + 0.5) * 3;
        vec3 moved = vec3(dot(v, skinningMatrices[bone]), dot(v, skinningMatrices[bone + 1]),
                          dot(v, skinningMatrices[bone + 2]));
        result += moved * (boneWeights[k] / 255.0);
    }
    return result;
}
#endif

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
    vec3 t = skin(vec4(tangent, 0.0));
    vec3 b = skin(vec4(bitangent, 0.0));
#else
    vec3 t = tangent;
    vec3 b = bitangent;
#endif
    vViewTangent = (modelView * vec4(t, 0.0)).xyz;
    vViewBitangent = (modelView * vec4(b, 0.0)).xyz;
#endif
}
