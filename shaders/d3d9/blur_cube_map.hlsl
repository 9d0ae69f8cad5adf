// Softens a shadow cube: each texel of the face being drawn becomes the average of
// sixteen directions within a small cone around its own.

samplerCUBE g_tex;
float3 g_samples[16];   // unit directions around +y
float3x3 g_faceRot;     // the face's pixel position (x, y downward, 1) to its direction
float g_faceSize;

struct BlurOut {
    float4 position : POSITION;
    float2 ndc : TEXCOORD0;
};

// Moved by half a texel, so that each texel's centre takes its own position.
BlurOut blur_vs(float2 position : POSITION) {
    BlurOut o;
    o.position = float4(position + float2(-1, 1) / g_faceSize, 0, 1);
    o.ndc = position;
    return o;
}

float4 blur_ps(float2 ndc : TEXCOORD0) : COLOR {
    // A face's first row is its top: rows run against the quad's y.
    float3 axis = normalize(mul(g_faceRot, float3(ndc.x, -ndc.y, 1)));
    float3 helper = abs(axis.y) < 0.9 ? float3(0, 1, 0) : float3(1, 0, 0);
    float3 side = normalize(cross(helper, axis));
    float3 other = cross(axis, side);
    float4 sum = 0;
    [unroll] for (int i = 0; i < 16; ++i) {
        float3 s = g_samples[i];
        sum += texCUBE(g_tex, side * s.x + axis * s.y + other * s.z);
    }
    return sum / 16;
}
