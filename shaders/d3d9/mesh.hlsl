// The vertex program of every surface pass: the position in clip space, the surface's
// view-space position and frame for the geometry pass, and the texture coordinates.
// SKINNING blends up to four bones of the palette; NORMAL_MAP passes the tangent frame.

float4x4 g_viewProjMatrix;  // object to clip space
float4x4 g_viewMatrix;      // object to view space
float3x3 g_normalMatrix;    // object to view space for directions, rows of unit length

#ifdef SKINNING
// Three registers a bone: the columns of its 4x3 matrix.
float4 g_skinningMatrices[64 * 3];

// Returns a point or direction (w 0) moved by one bone.
float3 bone(int b, float4 v) {
    return float3(dot(g_skinningMatrices[b * 3], v), dot(g_skinningMatrices[b * 3 + 1], v),
                  dot(g_skinningMatrices[b * 3 + 2], v));
}

// Returns a point or direction (w 0) moved by the four weighted bones.
float3 skin(float4 v, int4 bones, float4 weights) {
    return weights.x * bone(bones.x, v) + weights.y * bone(bones.y, v) + weights.z * bone(bones.z, v) +
           weights.w * bone(bones.w, v);
}
#endif

struct VertexIn {
    float3 position : POSITION;
    float3 normal : NORMAL;
#ifdef NORMAL_MAP
    float3 tangent : TANGENT;
    float3 binormal : BINORMAL;
#endif
    float2 texcoord : TEXCOORD0;
#ifdef SKINNING
    float4 bones : BLENDINDICES;
    float4 weights : BLENDWEIGHT;
#endif
};

struct VertexOut {
    float4 position : POSITION;
    float2 texcoord : TEXCOORD0;
    float4 viewPosition : TEXCOORD1;
    float3 normal : TEXCOORD2;
#ifdef NORMAL_MAP
    float3 tangent : TEXCOORD3;
    float3 binormal : TEXCOORD4;
#endif
};

VertexOut main(VertexIn v) {
    float4 position = float4(v.position, 1);
    float3 normal = v.normal;
#ifdef NORMAL_MAP
    float3 tangent = v.tangent;
    float3 binormal = v.binormal;
#endif
#ifdef SKINNING
    int4 bones = (int4)v.bones;
    position = float4(skin(position, bones, v.weights), 1);
    normal = skin(float4(normal, 0), bones, v.weights);
#ifdef NORMAL_MAP
    tangent = skin(float4(tangent, 0), bones, v.weights);
    binormal = skin(float4(binormal, 0), bones, v.weights);
#endif
#endif
    VertexOut o;
    o.position = mul(g_viewProjMatrix, position);
    o.texcoord = v.texcoord;
    o.viewPosition = mul(g_viewMatrix, position);
    o.normal = mul(g_normalMatrix, normal);
#ifdef NORMAL_MAP
    o.tangent = mul(g_normalMatrix, tangent);
    o.binormal = mul(g_normalMatrix, binormal);
#endif
    return o;
}
