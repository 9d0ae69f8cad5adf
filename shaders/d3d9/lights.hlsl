// The light pass: each light adds its diffuse light (rgb) and specular intensity (a)
// into the light buffer, from the view-space normal and depth of the geometry buffer
// and the specular colour and glossiness of the glossiness buffer; the material pass
// scales the specular intensity by the specular colour. The full-screen quad's corners
// give each pixel's position in the viewport (-1 to 1) for unprojecting it.

sampler2D g_geometryBuffer;    // view-space normal (xyz), view depth (w); 0 where empty
sampler2D g_glossinessBuffer;  // specular colour (rgb), glossiness (a)
samplerCUBE g_shadowCubeMap;   // distance from the light over its range, and its square
sampler2D g_shadowMap;         // spot lights: as the cube; cascades: depth in the light's clip space
sampler2D g_rotTex;            // per-pixel rotations of the sample disc (cos, -sin, sin, cos)
float2 g_invScreenSize;
float g_invNear;
float4x4 g_invProjectionMatrix;
float4x4 g_viewProjMatrix;     // the stencil volumes: object to clip space
float4x4 g_shadowProjMatrix;   // view space to the offset from the light in ranges
float3 g_lightColor;
float3 g_lightPosition;        // view space
float3 g_lightDirection;       // the way the light travels, view space
float g_invLightRange;
float2 g_samples[17];          // the sample disc of soft cascade shadows, radius below 1
float2 g_shadowFade;           // view depth to the share of shadow faded out
float2 g_spotFalloff;          // the cosines of the spot cone's half angle and of its inner part
float g_cascadeStartZ;         // the depth of the cascade's near end in the camera's projection

struct ScreenOut {
    float4 position : POSITION;
    float2 ndc : TEXCOORD0;
};

// The quad at the near plane, so that a depth test passes everywhere.
ScreenOut screen_vs(float2 position : POSITION) {
    ScreenOut o;
    o.position = float4(position, 0, 1);
    o.ndc = position;
    return o;
}

ScreenOut ambientlight_vs(float2 position : POSITION) { return screen_vs(position); }

// A directional light's quad lies at its cascade's near end: the depth test leaves it
// the surfaces beyond (and with no cascade, at 0, all of them).
ScreenOut dirlight_vs(float2 position : POSITION) {
    ScreenOut o = screen_vs(position);
    o.position.z = g_cascadeStartZ;
    return o;
}
ScreenOut pointlight_vs(float2 position : POSITION) { return screen_vs(position); }

// Ambient light: its colour wherever there is a surface, no specular part.
float4 ambientlight_ps(float2 ndc : TEXCOORD0, float2 vpos : VPOS) : COLOR {
    float4 g = tex2D(g_geometryBuffer, (vpos + 0.5) * g_invScreenSize);
    clip(g.wwww - 1e-6);
    return float4(g_lightColor, 0);
}

// What one pixel's surface tells the lights: its view-space position and normal and
// its glossiness. Pixels without a surface are dropped.
struct Surface {
    float3 position;
    float3 normal;
    float gloss;
};

Surface surfaceAt(float2 ndc, float2 vpos) {
    float2 uv = (vpos + 0.5) * g_invScreenSize;
    float4 g = tex2D(g_geometryBuffer, uv);
    clip(g.wwww - 1e-6);
    float4 near = mul(g_invProjectionMatrix, float4(ndc, 0, 1));
    Surface s;
    s.position = near.xyz / near.w * (g.w * g_invNear);
    s.normal = normalize(g.xyz);
    s.gloss = tex2D(g_glossinessBuffer, uv).a;
    return s;
}

// Diffuse light (rgb) and specular intensity (a) of a light from direction l, scaled by
// fade; the specular intensity is weighted by the light's brightness.
float4 shade(Surface s, float3 l, float fade) {
    float diffuse = max(dot(s.normal, l), 0) * fade;
    float3 h = normalize(l - normalize(s.position));
    float specular = diffuse > 0 ? pow(max(dot(s.normal, h), 0), max(s.gloss, 1)) * fade : 0.0;
    float brightness = dot(g_lightColor, float3(0.299, 0.587, 0.114));
    return float4(g_lightColor * diffuse, specular * brightness);
}

float4 dirlight_ps(float2 ndc : TEXCOORD0, float2 vpos : VPOS) : COLOR {
    Surface s = surfaceAt(ndc, vpos);
    return shade(s, -normalize(g_lightDirection), 1);
}

// The share of a directional light that reaches a surface through its cascade's map:
// seventeen depth comparisons over a disc turned per pixel, faded out toward the end
// of the shadow distance.
float cascadeShare(Surface s, float2 vpos) {
    float4 coord = mul(g_shadowProjMatrix, float4(s.position, 1));
    float4 turn = tex2D(g_rotTex, vpos / 32) * 2 - 1;
    float2 texel = 2.5 / 1024;
    float lit = 0;
    [unroll] for (int i = 0; i < 17; ++i) {
        float2 k = g_samples[i];
        float2 offset = float2(k.x * turn.x + k.y * turn.y, k.x * turn.z + k.y * turn.w) * texel;
        float stored = tex2D(g_shadowMap, coord.xy + offset).r;
        lit += step(coord.z - 0.003, stored);
    }
    float fade = saturate(s.position.z * g_shadowFade.x + g_shadowFade.y);
    return lerp(lit / 17, 1, fade);
}

float4 dirlight_shadow_ps(float2 ndc : TEXCOORD0, float2 vpos : VPOS) : COLOR {
    Surface s = surfaceAt(ndc, vpos);
    return shade(s, -normalize(g_lightDirection), cascadeShare(s, vpos));
}

// The light's share at a distance: fading to nothing at its range.
float rangeFade(float distance) {
    float fade = saturate(1 - distance * g_invLightRange);
    return fade * fade;
}

float4 pointlight_ps(float2 ndc : TEXCOORD0, float2 vpos : VPOS) : COLOR {
    Surface s = surfaceAt(ndc, vpos);
    float3 toLight = g_lightPosition - s.position;
    float distance = length(toLight);
    return shade(s, toLight / max(distance, 1e-5), rangeFade(distance));
}

// The share of a point light that reaches a surface at an offset from the light (in
// ranges): the cube's two moments of the casters' distance give an upper bound of the
// lit share (Chebyshev), which softens the edges that the cube blur widened.
float litShare(float3 offset) {
    float2 moments = texCUBE(g_shadowCubeMap, offset).rg;
    float d = length(offset) - 0.01;
    float variance = max(moments.y - moments.x * moments.x, 0.00002);
    float e = d - moments.x;
    float share = variance / (variance + e * e);
    // Cuts the light that leaks through the far side of thin casters.
    share = saturate((share - 0.2) / 0.8);
    return d <= moments.x ? 1.0 : share;
}

float4 pointlight_shadow_ps(float2 ndc : TEXCOORD0, float2 vpos : VPOS) : COLOR {
    Surface s = surfaceAt(ndc, vpos);
    float3 toLight = g_lightPosition - s.position;
    float distance = length(toLight);
    float share = litShare(mul(g_shadowProjMatrix, float4(s.position, 1)).xyz);
    return shade(s, toLight / max(distance, 1e-5), rangeFade(distance) * share);
}

// A spot light's share at a direction from the light: 1 inside its inner cone, fading
// to 0 at its edge (a hard edge when both cosines are equal).
float spotCone(float3 fromLight) {
    float c = dot(fromLight, normalize(g_lightDirection));
    return saturate((c - g_spotFalloff.x) / max(g_spotFalloff.y - g_spotFalloff.x, 1e-4));
}

ScreenOut spotlight_vs(float2 position : POSITION) { return screen_vs(position); }

float4 spotlight_ps(float2 ndc : TEXCOORD0, float2 vpos : VPOS) : COLOR {
    Surface s = surfaceAt(ndc, vpos);
    float3 toLight = g_lightPosition - s.position;
    float distance = length(toLight);
    float3 l = toLight / max(distance, 1e-5);
    return shade(s, l, rangeFade(distance) * spotCone(-l));
}

// The share of a spot light that reaches a surface through its map's two moments of
// the casters' distance, as for point lights.
float spotShare(Surface s, float distance) {
    float4 coord = mul(g_shadowProjMatrix, float4(s.position, 1));
    float2 moments = tex2D(g_shadowMap, coord.xy / coord.w).rg;
    float d = distance * g_invLightRange - 0.01;
    float variance = max(moments.y - moments.x * moments.x, 0.00002);
    float e = d - moments.x;
    float share = saturate((variance / (variance + e * e) - 0.2) / 0.8);
    return d <= moments.x ? 1.0 : share;
}

float4 spotlight_shadow_ps(float2 ndc : TEXCOORD0, float2 vpos : VPOS) : COLOR {
    Surface s = surfaceAt(ndc, vpos);
    float3 toLight = g_lightPosition - s.position;
    float distance = length(toLight);
    float3 l = toLight / max(distance, 1e-5);
    return shade(s, l, rangeFade(distance) * spotCone(-l) * spotShare(s, distance));
}

// The light volumes whose faces mark the stencil.
float4 stencil_vs(float3 position : POSITION) : POSITION { return mul(g_viewProjMatrix, float4(position, 1)); }

float4 stencil_ps() : COLOR { return 0; }
