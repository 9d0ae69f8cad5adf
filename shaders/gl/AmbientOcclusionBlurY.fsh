#version 120
// The vertical occlusion blur, multiplied into the image: as the horizontal blur, over
// the share (r) and depth (g) that it wrote.

uniform sampler2D ssaoBuffer;  // share (r), depth (g)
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
        float w = abs(s.g - centre.g) <= threshold * centre.g ? 1.0 : 0.0;
        sum += s.r * w;
        weight += w;
    }
    float open = sum / weight;
    gl_FragColor = vec4(open, open, open, 1.0);
}
