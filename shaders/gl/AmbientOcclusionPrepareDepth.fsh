#version 120
// Copies the view depth out of the geometry buffer for the occlusion estimate.

uniform sampler2D geometryBuffer;
uniform vec2 invScreenSize;

void main() {
    gl_FragColor = vec4(texture2D(geometryBuffer, gl_FragCoord.xy * invScreenSize).w, 0.0, 0.0, 1.0);
}
