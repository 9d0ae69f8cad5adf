#version 120
// Ambient light: its colour on every pixel, no specular part.

uniform vec3 lightColor;

void main() {
    gl_FragColor = vec4(lightColor, 0.0);
}
