// Shadow maps: the caster's position seen from the light. shadow_ps writes the
// distance from the light over its range and its square, the two moments that the
// shadow lookups filter (point and spot lights, cube and 2-D maps), shadow_dirlight_ps
// the depth in the light's clip space (directional lights). SKINNING blends the bones;
// ALPHA_TEST drops texels of the diffuse map whose alpha is below one half.

float4x4 g_viewProjMatrix;  // object to the light's clip space
float4x4 g_worldMatrix;     // object to world space
float3 g_lightPosition;     // the light in world space
float g_invLightRange;      // 1 over the light's range

sampler2D g_diffuseMap;

#ifdef SKINNING
float4 g_skinningMatrices[64 * 3];
#endif

// The depth travels with the texture coordinates (z), in the one varying that every
// caster program reads.
struct ShadowOut {
    float4 position : POSITION;
    float4 texcoord : TEXCOORD0;
    float3 world : TEXCOORD1;
};

ShadowOut shadow_vs(float3 position : POSITION, float2 texcoord : TEXCOORD0
#ifdef SKINNING
                    , float4 bones : BLENDINDICES, float4 weights : BLENDWEIGHT
#endif
                    ) {
    float4 p = float4(position, 1);
#ifdef SKINNING
    int4 b = (int4)bones * 3;
    float3 skinned = weights.x * float3(dot(g_skinningMatrices[b.x], p), dot(g_skinningMatrices[b.x + 1], p),
                                        dot(g_skinningMatrices[b.x + 2], p)) +
                     weights.y * float3(dot(g_skinningMatrices[b.y], p), dot(g_skinningMatrices[b.y + 1], p),
                                        dot(g_skinningMatrices[b.y + 2], p)) +
                     weights.z * float3(dot(g_skinningMatrices[b.z], p), dot(g_skinningMatrices[b.z + 1], p),
                                        dot(g_skinningMatrices[b.z + 2], p)) +
                     weights.w * float3(dot(g_skinningMatrices[b.w], p), dot(g_skinningMatrices[b.w + 1], p),
                                        dot(g_skinningMatrices[b.w + 2], p));
    p = float4(skinned, 1);
#endif
    ShadowOut o;
    o.position = mul(g_viewProjMatrix, p);
    o.texcoord = float4(texcoord, o.position.z / o.position.w, 0);
    o.world = mul(g_worldMatrix, p).xyz;
    return o;
}

float4 shadow_ps(float4 texcoord : TEXCOORD0, float3 world : TEXCOORD1) : COLOR {
#ifdef ALPHA_TEST
    clip(tex2D(g_diffuseMap, texcoord.xy).a - 0.5);
#endif
    float d = length(world - g_lightPosition) * g_invLightRange;
    return float4(d, d * d, 0, 1);
}

float4 shadow_dirlight_ps(float4 texcoord : TEXCOORD0) : COLOR {
#ifdef ALPHA_TEST
    clip(tex2D(g_diffuseMap, texcoord.xy).a - 0.5);
#endif
    return texcoord.z;
}
