// Linear distance fog over the surfaces of the geometry buffer (empty pixels get none):
// the fog colour with the fog amount as alpha, blended over the image.

sampler2D g_geometryBuffer;  // view-space normal (xyz), view depth (w); 0 where empty
float2 g_invScreenSize;
float3 g_fogColor;
float2 g_fogParams;  // amount = depth * x + y

struct QuadOut {
    float4 position : POSITION;
};

QuadOut fog_vs(float2 p : POSITION) {
    QuadOut o;
    o.position = float4(p, 0, 1);
    return o;
}

float4 fog_ps(float2 vpos : VPOS) : COLOR {
    float depth = tex2D(g_geometryBuffer, (vpos + 0.5) * g_invScreenSize).w;
    float amount = depth > 0 ? saturate(depth * g_fogParams.x + g_fogParams.y) : 0;
    return float4(g_fogColor, amount);
}
