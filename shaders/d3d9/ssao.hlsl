// Screen-space ambient occlusion, in four full-screen draws: the view depth copied out of
// the geometry buffer; how much of the hemisphere above each surface point the depths
// around it cover; then a blur across and one down that only mixes pixels of about the
// same depth, the second multiplying the image by the result.

sampler2D g_geometryBuffer;  // view-space normal (xyz), view depth (w); 0 where empty
sampler2D g_depthBuffer;     // view depth (r)
sampler2D g_rotTex;          // r = a = cosine, g = negated sine, b = sine, in 0..1
sampler2D g_ssaoBuffer;      // unoccluded share (r), view depth (g)
float4x4 g_invProjectionMatrix;
float g_invNear;
float2 g_samples[17];
float g_pixRadius;
float2 g_screenToView;  // view-space size of a pixel at depth 1
float2 g_invScreenSize;
float g_threshold;
float2 g_offset[4];

struct QuadOut {
    float4 position : POSITION;
    float2 ndc : TEXCOORD0;  // the pixel's place in the viewport, -1 to 1, y up
};

QuadOut quad(float2 p) {
    QuadOut o;
    o.position = float4(p, 0, 1);
    o.ndc = p;
    return o;
}

float2 pixelUv(float2 vpos) {
    return (vpos + 0.5) * g_invScreenSize;
}

QuadOut downscale_depth_vs(float2 p : POSITION) {
    return quad(p);
}

float4 downscale_depth_ps(float2 vpos : VPOS) : COLOR {
    return float4(tex2D(g_geometryBuffer, pixelUv(vpos)).w, 0, 0, 1);
}

QuadOut ssao_vs(float2 p : POSITION) {
    return quad(p);
}

// The surface point of a pixel and what its samples need, shared by every sample.
struct Surface {
    float2 uv;        // the pixel's texture coordinate
    float3 p;         // view position
    float3 n;         // view normal
    float3 base;      // view position of the pixel's ray at depth 1
    float2 cosSin;    // the pixel's turn of the disc, scaled to the disc's radius
    float invReach;   // 1 / the view distance beyond which nothing occludes
};

// Returns how much four samples of the disc (x and y apart) occlude the surface, each at
// a share of the disc: the depth that many pixels away (x right, y up) is lifted back into
// view space; occluders above the surface count most the nearer they are, none beyond
// the reach; samples off the image or of empty pixels know nothing. The four go side by
// side in each vector, as the 3.0 pixel profile's slots do not allow them one by one.
float4 occlusion4(Surface f, float4 sx, float4 sy, float share) {
    float2 cs = f.cosSin * share;
    // Whole pixels, so that the depth read belongs to the offset used below.
    float4 ox = floor(cs.x * sx - cs.y * sy + 0.5);
    float4 oy = floor(cs.y * sx + cs.x * sy + 0.5);
    float4 u = f.uv.x + ox * g_invScreenSize.x;
    float4 v = f.uv.y - oy * g_invScreenSize.y;
    float4 depth = float4(tex2D(g_depthBuffer, float2(u.x, v.x)).r, tex2D(g_depthBuffer, float2(u.y, v.y)).r,
                          tex2D(g_depthBuffer, float2(u.z, v.z)).r, tex2D(g_depthBuffer, float2(u.w, v.w)).r);
    float4 dx = (f.base.x + ox * g_screenToView.x) * depth - f.p.x;
    float4 dy = (f.base.y + oy * g_screenToView.y) * depth - f.p.y;
    float4 dz = f.base.z * depth - f.p.z;
    float4 lengthSquared = dx * dx + dy * dy + dz * dz + 1e-12;
    float4 invLength = rsqrt(lengthSquared);
    // The point itself (no distance) faces nothing; beyond the reach the falloff is 0.
    float4 facing = saturate((f.n.x * dx + f.n.y * dy + f.n.z * dz) * invLength - 0.1);
    float4 falloff = saturate(1 - lengthSquared * invLength * (f.invReach / share));
    // Texel centres off the image lie at least half a texel beyond 0..1.
    float4 inside = saturate(1e6 * (0.5 - max(abs(u - 0.5), abs(v - 0.5))) + 1);
    return facing * falloff * inside * saturate(depth * 1e20);
}

// Returns the occlusion of four samples of the disc from the first of them, at a share of
// the disc.
float occlusionOfGroup(Surface f, int first, float share) {
    float4 x = float4(g_samples[first].x, g_samples[first + 1].x, g_samples[first + 2].x, g_samples[first + 3].x);
    float4 y = float4(g_samples[first].y, g_samples[first + 1].y, g_samples[first + 2].y, g_samples[first + 3].y);
    return dot(occlusion4(f, x, y, share), 1);
}

// Writes the unoccluded share and the view depth (which the blurs compare); empty pixels
// are open. Eight samples fit the 3.0 pixel profile: the first eight of the disc at its
// full size, or for high quality the first four at full size and again at half, which
// finds the occlusion of nearer, smaller creases.
float4 occlusion(float2 vpos, float2 ndc, uniform bool highQuality) {
    Surface f;
    f.uv = pixelUv(vpos);
    float4 g = tex2D(g_geometryBuffer, f.uv);
    float4 near = mul(g_invProjectionMatrix, float4(ndc, 0, 1));
    f.base = near.xyz / near.w * g_invNear;
    f.p = f.base * g.w;
    f.n = normalize(g.xyz + float3(0, 0, 1e-6));
    // The rotation texture: red = cosine, blue = sine, in 0..1.
    float4 r = tex2D(g_rotTex, (vpos + 0.5) * 0.25) * 2 - 1;
    // The disc spans g_pixRadius pixels of a frame 640 pixels wide, the same share of any
    // frame (but at least 8 pixels, or small frames would sample nothing but their own
    // pixel); occluders count up to twice that distance in view space at this depth.
    float radius = max(g_pixRadius / (640 * g_invScreenSize.x), 8);
    f.cosSin = float2(r.r, r.b) * radius;
    f.invReach = 1 / (2 * radius * g_screenToView.x * f.p.z);
    float sum = occlusionOfGroup(f, 0, 1) + occlusionOfGroup(f, highQuality ? 0 : 4, highQuality ? 0.5 : 1);
    float open = saturate(1 - 3 * sum / 8);
    return g.w > 0 ? float4(open, g.w, 0, 1) : float4(1, 0, 0, 1);
}

float4 ssao_ps(float2 vpos : VPOS, float2 ndc : TEXCOORD0) : COLOR {
    return occlusion(vpos, ndc, false);
}

float4 ssao_high_ps(float2 vpos : VPOS, float2 ndc : TEXCOORD0) : COLOR {
    return occlusion(vpos, ndc, true);
}

QuadOut blur_vs(float2 p : POSITION) {
    return quad(p);
}

// Returns the share averaged over the pixel and its four neighbours at g_offset whose
// depth is within g_threshold (a share of the pixel's depth) of its own.
float blurred(float2 vpos) {
    float2 uv = pixelUv(vpos);
    float2 centre = tex2D(g_ssaoBuffer, uv).rg;
    float sum = centre.r;
    float weight = 1;
    [unroll] for (int i = 0; i < 4; ++i) {
        float2 s = tex2D(g_ssaoBuffer, uv + g_offset[i]).rg;
        float w = step(abs(s.g - centre.g), g_threshold * centre.g);
        sum += s.r * w;
        weight += w;
    }
    return sum / weight;
}

// Writes the horizontally blurred share with the depth, for the vertical blur.
float4 blurX_ps(float2 vpos : VPOS) : COLOR {
    return float4(blurred(vpos), tex2D(g_ssaoBuffer, pixelUv(vpos)).g, 0, 1);
}

// Writes the blurred share as a grey that multiplies the image.
float4 blurY_ps(float2 vpos : VPOS) : COLOR {
    float open = blurred(vpos);
    return float4(open, open, open, 1);
}
