#version 120
// Screen-space ambient occlusion: how much of the hemisphere above a surface point the
// depths around it cover. Each sample of the spiral, turned by the pixel's rotation and
// reaching pixRadius pixels of a 640-wide frame, is lifted back into view space from its
// depth; samples above the surface and near it occlude. USE_HIGH_QUALITY takes every sample again at
// half the reach. Writes the unoccluded share in rgb and the view depth in a (which the
// blur compares).

uniform sampler2D geometryBuffer;  // view-space normal (xyz), view depth (w); 0 where empty
uniform sampler2D depthBuffer;     // view depth
uniform sampler2D rotTex;          // r = sine, g = negated sine, b = cosine, in 0..1
uniform mat4 invProjectionMatrix;
uniform float invNear;
uniform vec2 samples[17];
uniform float pixRadius;
uniform vec2 screenToView;  // view-space size of a pixel at depth 1
uniform vec2 invScreenSize;

varying vec2 vNdc;

float occlusionOf(vec3 p, vec3 n, vec2 offset, float reach) {
    // Whole pixels, so that the depth read belongs to the offset used below; samples
    // off the image know nothing.
    offset = floor(offset + 0.5);
    vec2 uv = (gl_FragCoord.xy + offset) * invScreenSize;
    if (uv.x < 0.0 || uv.y < 0.0 || uv.x > 1.0 || uv.y > 1.0) {
        return 0.0;
    }
    float depth = texture2D(depthBuffer, uv).r;
    if (depth <= 0.0) {
        return 0.0;
    }
    vec4 near = invProjectionMatrix * vec4(vNdc + 2.0 * offset * invScreenSize, 0.0, 1.0);
    vec3 s = near.xyz / near.w * (depth * invNear);
    vec3 v = s - p;
    float distance = length(v);
    if (distance < 1e-4 || distance > reach) {
        return 0.0;
    }
    return max(dot(n, v / distance) - 0.1, 0.0) * (1.0 - distance / reach);
}

void main() {
    vec2 uv = gl_FragCoord.xy * invScreenSize;
    vec4 g = texture2D(geometryBuffer, uv);
    if (g.w <= 0.0) {
        gl_FragColor = vec4(1.0, 1.0, 1.0, 0.0);
        return;
    }
    vec4 near = invProjectionMatrix * vec4(vNdc, 0.0, 1.0);
    vec3 p = near.xyz / near.w * (g.w * invNear);
    vec3 n = normalize(g.xyz);
    vec3 r = texture2D(rotTex, gl_FragCoord.xy * 0.25).rgb * 2.0 - 1.0;
    mat2 turn = mat2(r.b, r.r, -r.r, r.b);  // columns: (cos, sin), (-sin, cos)
    // The disc spans pixRadius pixels of a frame 640 pixels wide, the same share of
    // any frame (but at least 8 pixels, or small frames would sample nothing but their
    // own pixel); occluders count up to twice that distance in view space at this depth.
    float radius = max(pixRadius / (640.0 * invScreenSize.x), 8.0);
    float reach = 2.0 * radius * screenToView.x * p.z;
    float sum = 0.0;
    float count = 0.0;
    for (int i = 0; i < 17; ++i) {
        vec2 offset = turn * samples[i] * radius;
        sum += occlusionOf(p, n, offset, reach);
        count += 1.0;
#ifdef USE_HIGH_QUALITY
        sum += occlusionOf(p, n, offset * 0.5, reach * 0.5);
        count += 1.0;
#endif
    }
    float open = clamp(1.0 - 3.0 * sum / count, 0.0, 1.0);
    gl_FragColor = vec4(open, open, open, g.w);
}
