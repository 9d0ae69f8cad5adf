// The antialiased shapes of immediate-mode drawing. Each is drawn as a quad a pixel
// larger than the shape; the pixel program finds how far the pixel's centre lies from
// the shape, in the pixels of the drawing, and covers the pixel by that distance.

float4x4 g_transform;  // pixels to clip space

// Lines: a quad around each line, whose corners carry the line's two end points. The
// vertex program gives each corner its place in the line's own frame (along it from
// the first end, across it, and the line's length), which interpolates exactly.
float g_lineWidth;

struct LineOut {
    float4 position : POSITION;
    float3 line : TEXCOORD0;
    float4 color : COLOR0;
};

LineOut line_vs(float2 corner : POSITION, float2 from : TEXCOORD0, float2 to : TEXCOORD1, float4 color : COLOR) {
    float2 along = to - from;
    float len = length(along);
    float2 u = along / max(len, 1.0e-6);
    float2 offset = corner - from;
    LineOut o;
    o.position = mul(g_transform, float4(corner, 0.0, 1.0));
    o.line = float3(dot(offset, u), dot(offset, float2(u.y, -u.x)), len);
    o.color = color;
    return o;
}

// Integer coordinates are pixel centres here, as for plain lines.
float4 line_ps(float3 line : TEXCOORD0, float4 color : COLOR0) : COLOR {
    float beyond = max(max(-line.x, line.x - line.z), 0.0);
    float away = length(float2(beyond, line.y));
    float coverage = saturate(g_lineWidth * 0.5 + 0.5 - away);
    return float4(color.rgb, color.a * coverage);
}

// Rounded rectangles: the rectangle inside the corner circles' centres, the radius and
// the colour arrive as constants; the vertices carry only their positions.
float2 g_rectPos;     // top left of the inner rectangle
float2 g_rectSize;    // its size
float g_rectRadius;
float4 g_color;

struct RectOut {
    float4 position : POSITION;
    float2 pixel : TEXCOORD0;
};

RectOut rounded_rect_vs(float3 position : POSITION) {
    RectOut o;
    o.position = mul(g_transform, float4(position, 1.0));
    o.pixel = position.xy;
    return o;
}

// Rectangles are given by pixel corners, so a pixel's centre lies half a pixel on.
float4 rounded_rect_ps(float2 pixel : TEXCOORD0) : COLOR {
    float2 q = abs(pixel + 0.5 - (g_rectPos + 0.5 * g_rectSize)) - max(0.5 * g_rectSize, 0.0);
    float away = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - g_rectRadius;
    return float4(g_color.rgb, g_color.a * saturate(0.5 - away));
}
