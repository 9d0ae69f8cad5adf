#version 120
// Tone mapping: an exposure curve 1 - exp(-1.6 c) per channel, which keeps dark and
// middle tones near their value, brings light of any strength below 1 and never
// reverses an order of brightness.

uniform sampler2D sourceTex;
uniform vec2 invScreenSize;

void main() {
    vec3 c = max(texture2D(sourceTex, gl_FragCoord.xy * invScreenSize).rgb, vec3(0.0));
    gl_FragColor = vec4(vec3(1.0) - exp(-1.6 * c), 1.0);
}
