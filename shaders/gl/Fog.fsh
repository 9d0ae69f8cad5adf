#version 120
// Linear distance fog over the surfaces of the geometry buffer (empty pixels get none):
// the fog colour with the fog amount as alpha, blended over the image.

uniform sampler2D geometryBuffer;  // view depth in w; 0 where empty
uniform vec2 invScreenSize;
uniform vec3 fogColor;
uniform vec2 fogParams;  // amount = depth * x + y

void main() {
    float depth = texture2D(geometryBuffer, gl_FragCoord.xy * invScreenSize).w;
    float amount = depth > 0.0 ? clamp(depth * fogParams.x + fogParams.y, 0.0, 1.0) : 0.0;
    gl_FragColor = vec4(fogColor, amount);
}
