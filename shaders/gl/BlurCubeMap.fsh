#version 120
// Softens a shadow cube: each texel becomes the average of sixteen directions within a
// small cone around its own.

uniform samplerCube tex;
uniform vec3 samples[16];  // unit directions around +y
uniform mat3 faceRot;      // the face's texel position (x, y, 1) to its direction

varying vec2 vNdc;

void main() {
    vec3 axis = normalize(faceRot * vec3(vNdc, 1.0));
    vec3 helper = abs(axis.y) < 0.9 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
    vec3 side = normalize(cross(helper, axis));
    vec3 other = cross(axis, side);
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 16; ++i) {
        vec3 s = samples[i];
        sum += textureCube(tex, side * s.x + axis * s.y + other * s.z);
    }
    gl_FragColor = sum / 16.0;
}
