#version 120
// A directional light on the surfaces of the geometry buffer: diffuse light (rgb) and
// specular intensity (a), which the material pass scales by the specular colour.

uniform sampler2D geometryBuffer;    // view-space normal (xyz), view depth (w); 0 where empty
uniform sampler2D glossinessBuffer;  // specular colour (rgb), glossiness (a)
uniform vec2 invScreenSize;
uniform float invNear;
uniform mat4 invProjectionMatrix;
uniform vec3 lightDirection;  // the way the light travels, in view space
uniform vec3 lightColor;

varying vec2 vNdc;

void main() {
    vec2 uv = gl_FragCoord.xy * invScreenSize;
    vec4 g = texture2D(geometryBuffer, uv);
    if (g.w <= 0.0) {
        discard;
    }
    vec4 near = invProjectionMatrix * vec4(vNdc, 0.0, 1.0);
    vec3 p = near.xyz / near.w * (g.w * invNear);
    vec3 n = normalize(g.xyz);
    vec3 l = -normalize(lightDirection);
    float diffuse = max(dot(n, l), 0.0);
    vec3 h = normalize(l - normalize(p));
    float gloss = texture2D(glossinessBuffer, uv).a;
    float specular = diffuse > 0.0 ? pow(max(dot(n, h), 0.0), max(gloss, 1.0)) : 0.0;
    float brightness = dot(lightColor, vec3(0.299, 0.587, 0.114));
    gl_FragColor = vec4(lightColor * diffuse, specular * brightness);
}
