#version 120
// The horizontal occlusion blur: the neighbours whose depth is within threshold (a
// share of the pixel's depth) of its own count. Writes the blurred share (r) and the
// depth (g).

uniform sampler2D ssaoBuffer;  // share (r), depth (a)
uniform float threshold;
uniform vec2 offset[4];
uniform vec2 invScreenSize;

void main() {
    vec2 uv = gl_FragCoord.xy * invScreenSize;
    vec4 centre = texture2D(ssaoBuffer, uv);
    float sum = centre.r;
    float weight = 1.0;
    for (int i = 0; i < 4; ++i) {
        vec4 s = texture2D(ssaoBuffer, uv + offset[i]);
        float w = abs(s.a - centre.a) <= threshold * centre.a ? 1.0 : 0.0;
        sum += s.r * w;
        weight += w;
    }
    gl_FragColor = vec4(sum / weight, centre.a, 0.0, 1.0);
}
