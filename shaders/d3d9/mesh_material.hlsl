// The material pass: the diffuse map lit by the light buffer (diffuse light in red,
// green and blue, specular intensity in alpha) at this pixel, plus the specular map's
// share and the entity's emissive colour. ALPHA_TEST drops texels below one half alpha.

sampler2D g_diffuseMap;
sampler2D g_specularMap;
sampler2D g_lightBuffer;
float2 g_invScreenSize;
float3 g_emissiveColor;

float4 main(float2 texcoord : TEXCOORD0, float2 screen : VPOS) : COLOR {
    float4 diffuse = tex2D(g_diffuseMap, texcoord);
#ifdef ALPHA_TEST
    clip(diffuse.a - 0.5);
#endif
    float4 light = tex2D(g_lightBuffer, (screen + 0.5) * g_invScreenSize);
    float3 specular = tex2D(g_specularMap, texcoord).rgb;
    return float4(diffuse.rgb * light.rgb + specular * light.a + g_emissiveColor, diffuse.a);
}
