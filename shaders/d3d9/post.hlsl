// Full-screen passes: tone mapping of the colour buffer into the displayable range,
// FXAA, which softens the stairs of hard edges in the tone-mapped image, and the
// separable blur of shadow maps. Sources are read at the pixel's own place, tone mapping
// and FXAA one texel a pixel (point filtering).

sampler2D g_tex;
float2 g_invTexRes;  // 1 / the source's width and height
float3 g_samples[7]; // the blur's taps: offset in texture coordinates, weight

struct QuadOut {
    float4 position : POSITION;
};

QuadOut quad(float2 p) {
    QuadOut o;
    o.position = float4(p, 0, 1);
    return o;
}

// Returns the texture coordinate of a pixel's centre moved by a number of pixels.
float2 texelAt(float2 vpos, float2 pixels) {
    return (vpos + 0.5 + pixels) * g_invTexRes;
}

QuadOut tonemap_vs(float2 p : POSITION) {
    return quad(p);
}

// Returns linear values encoded as sRGB, as the display takes them.
float3 srgbEncoded(float3 c) {
    float3 low = c * 12.92;
    float3 high = 1.055 * pow(max(c, 1e-6), 1.0 / 2.4) - 0.055;
    return lerp(low, high, step(0.0031308, c));
}

// An exposure curve 1 - exp(-1.6 c) per channel: dark and middle tones stay near their
// value, light of any strength stays below 1, and no order of brightness is reversed.
// The surfaces' colour maps were decoded from sRGB into linear light when they were
// sampled, so the result is encoded again for the display.
float4 tonemap_ps(float2 vpos : VPOS) : COLOR {
    float3 c = max(tex2D(g_tex, texelAt(vpos, 0)).rgb, 0);
    return float4(srgbEncoded(1 - exp(-1.6 * c)), 1);
}

QuadOut fxaa_vs(float2 p : POSITION) {
    return quad(p);
}

// Perceived brightness of a colour.
float luma(float3 c) {
    return dot(c, float3(0.299, 0.587, 0.114));
}

float lumaAt(float2 vpos, float2 pixels) {
    return luma(tex2D(g_tex, texelAt(vpos, pixels)).rgb);
}

// Pixels whose neighbourhood has less contrast than this (absolute, or as a share of its
// brightest pixel) are left alone.
static const float CONTRAST_MIN = 1.0 / 16.0;
static const float CONTRAST_SHARE = 1.0 / 8.0;

// Finds the edge through the pixel (between it and the neighbour across which brightness
// changes most) and mixes in that neighbour by how much the pixel stands out from the
// average of its eight neighbours: not at all in the middle of a long straight edge,
// most where the edge makes a stair step or at a lone pixel.
float4 fxaa_ps(float2 vpos : VPOS) : COLOR {
    float3 colour = tex2D(g_tex, texelAt(vpos, 0)).rgb;
    float m = luma(colour);
    float n = lumaAt(vpos, float2(0, -1));
    float s = lumaAt(vpos, float2(0, 1));
    float w = lumaAt(vpos, float2(-1, 0));
    float e = lumaAt(vpos, float2(1, 0));
    float corners = lumaAt(vpos, float2(-1, -1)) + lumaAt(vpos, float2(1, -1)) + lumaAt(vpos, float2(-1, 1)) +
                    lumaAt(vpos, float2(1, 1));

    float high = max(max(max(n, s), max(w, e)), m);
    float low = min(min(min(n, s), min(w, e)), m);
    float range = high - low;
    float contrast = step(max(CONTRAST_MIN, high * CONTRAST_SHARE), range);

    // An edge running across the image has its brightness change between rows; the
    // neighbour across it is the one that differs more.
    float across = abs(n + s - 2 * m);
    float down = abs(w + e - 2 * m);
    float2 rows = abs(float2(n, s) - m);
    float2 columns = abs(float2(w, e) - m);
    float vertical = 1 - 2 * step(rows.y, rows.x);
    float horizontal = 1 - 2 * step(columns.y, columns.x);
    float edgeAcross = step(down, across);
    float2 side = float2(horizontal * (1 - edgeAcross), vertical * edgeAcross);

    float average = (2 * (n + s + w + e) + corners) / 12;
    float standOut = smoothstep(0, 1, saturate(abs(average - m) / max(range, 1e-4)));
    float blend = contrast * standOut * standOut * 0.75;
    float3 neighbour = tex2D(g_tex, texelAt(vpos, side)).rgb;
    return float4(lerp(colour, neighbour, blend), 1);
}

QuadOut blur_vs(float2 p : POSITION) {
    return quad(p);
}

// One direction of the blur: the weighted sum of seven texels in a row or a column
// (the caller's offsets choose which), every channel alike, so that the two moments of
// a shadow map stay a mean and a mean square.
float4 blur_ps(float2 vpos : VPOS) : COLOR {
    float2 centre = texelAt(vpos, 0);
    float4 sum = 0;
    [unroll] for (int i = 0; i < 7; ++i) {
        sum += tex2D(g_tex, centre + g_samples[i].xy) * g_samples[i].z;
    }
    return sum;
}
