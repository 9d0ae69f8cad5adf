// Surfaces without lighting: the diffuse map as it is, plus the emissive colour.
// ALPHA_TEST drops texels whose alpha is below one half.

sampler2D g_diffuseMap;
float3 g_emissiveColor;

float4 main(float2 texcoord : TEXCOORD0) : COLOR {
    float4 diffuse = tex2D(g_diffuseMap, texcoord);
#ifdef ALPHA_TEST
    clip(diffuse.a - 0.5);
#endif
    return float4(diffuse.rgb + g_emissiveColor, diffuse.a);
}
