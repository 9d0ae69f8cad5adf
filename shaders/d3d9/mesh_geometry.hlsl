// The geometry pass: the view-space normal and depth into the first target, the
// specular colour and glossiness into the second. NORMAL_MAP bends the normal by the
// normal map; ALPHA_TEST drops texels of the diffuse map whose alpha is below one half.

sampler2D g_diffuseMap;
sampler2D g_specularMap;
sampler2D g_normalMap;
float g_glossiness;

struct PixelIn {
    float2 texcoord : TEXCOORD0;
    float4 viewPosition : TEXCOORD1;
    float3 normal : TEXCOORD2;
#ifdef NORMAL_MAP
    float3 tangent : TEXCOORD3;
    float3 binormal : TEXCOORD4;
#endif
};

struct PixelOut {
    float4 geometry : COLOR0;
    float4 glossiness : COLOR1;
};

PixelOut main(PixelIn p) {
#ifdef ALPHA_TEST
    clip(tex2D(g_diffuseMap, p.texcoord).a - 0.5);
#endif
    float3 normal = normalize(p.normal);
#ifdef NORMAL_MAP
    float3 n = tex2D(g_normalMap, p.texcoord).rgb * 2 - 1;
    normal = normalize(n.x * normalize(p.tangent) + n.y * normalize(p.binormal) + n.z * normal);
#endif
    PixelOut o;
    o.geometry = float4(normal, p.viewPosition.z);
    o.glossiness = float4(tex2D(g_specularMap, p.texcoord).rgb, g_glossiness);
    return o;
}
