// Shadow maps: the caster's position seen from the light. shadow_ps writes the
// distance from the light (point and spot lights, cube and 2-D maps), shadow_dirlight_ps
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

struct ShadowOut {
    float4 position : POSITION;
    float2 texcoord : TEXCOORD0;
    float3 world : TEXCOORD1;
    float depth : TEXCOORD2;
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
    o.texcoord = texcoord;
    o.world = mul(g_worldMatrix, p).xyz;
    o.depth = o.position.z / o.position.w;
    return o;
}

float4 shadow_ps(float2 texcoord : TEXCOORD0, float3 world : TEXCOORD1) : COLOR {
#ifdef ALPHA_TEST
    clip(tex2D(g_diffuseMap, texcoord).a - 0.5);
#endif
    return length(world - g_lightPosition) * g_invLightRange;
}

float4 shadow_dirlight_ps(float2 texcoord : TEXCOORD0, float depth : TEXCOORD2) : COLOR {
#ifdef ALPHA_TEST
    clip(tex2D(g_diffuseMap, texcoord).a - 0.5);
#endif
    return depth;
}
