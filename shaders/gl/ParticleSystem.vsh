#version 120
// Particles. Each particle arrives as four vertices that carry its state at emission
// (position, velocity, and age, size, random value, lifetime) and one corner of its
// quad each. The shader moves the particle along its path to its age, then spreads the
// corners in the view plane, so that the quad faces the camera, turned by its rotation.
// Matrices arrive untransposed from row-vector engine matrices, so they multiply from
// the left here.

uniform mat4 localToWorld;       // the node's, for particles kept in its space; else the identity
uniform mat4 modelView;          // the camera's view
uniform mat4 proj;               // the camera's projection, depth remapped for GL
uniform vec3 fadeParms;          // 1 / fade-in time, 1 / fade-out time (infinite: no fade), fade-out time
uniform vec4 textureAnimParms;   // frames per second, frame count, frames per row, frame width / texture width
uniform vec3 gravity;
uniform float airResistance;
uniform float rotationSpeed;     // radians per second
uniform float clampToGroundPlane;  // the lowest height a particle takes
uniform float depthBias;         // moves the quad this far toward the camera
uniform vec3 colorTable[4];      // colour keys at the start, a third, two thirds and the end of life
uniform float opacity;

attribute vec3 position;
attribute vec3 velocity;
attribute vec2 texcoord;
attribute vec4 particleParms;    // age, size, random value, lifetime

varying vec2 vTexcoord;
varying vec4 vColor;

// The path of dv/dt = g - k v from velocity u: p = p0 + u a + g b. Without drag (small
// k t) the series of a and b, whose limits are t and t^2 / 2.
void pathFactors(float k, float t, out float a, out float b) {
    float x = k * t;
    if (abs(x) < 1.0e-3) {
        a = t * (1.0 - x * (0.5 - x / 6.0));
        b = t * t * (0.5 - x * (1.0 / 6.0 - x / 24.0));
    } else {
        a = (1.0 - exp(-x)) / k;
        b = (t - a) / k;
    }
}

// Returns the colour at a fraction of the life, between the two nearest keys.
vec3 colourAt(float life) {
    float s = clamp(life, 0.0, 1.0) * 3.0;
    if (s < 1.0) {
        return mix(colorTable[0], colorTable[1], s);
    }
    if (s < 2.0) {
        return mix(colorTable[1], colorTable[2], s - 1.0);
    }
    return mix(colorTable[2], colorTable[3], s - 2.0);
}

// Returns a fade factor of the time t into a fade with the given reciprocal length.
float fade(float t, float reciprocal) {
    return reciprocal > 1.0e37 ? 1.0 : clamp(t * reciprocal, 0.0, 1.0);
}

void main() {
    float age = particleParms.x;
    float size = particleParms.y;
    float random = particleParms.z;
    float lifetime = particleParms.w;

    float a;
    float b;
    pathFactors(airResistance, age, a, b);
    vec4 world = localToWorld * vec4(position + velocity * a + gravity * b, 1.0);
    world.y = max(world.y, clampToGroundPlane);
    vec4 view = modelView * world;

    // Half the particles turn one way, half the other.
    float angle = rotationSpeed * age * (random < 0.5 ? -1.0 : 1.0);
    float c = cos(angle);
    float s = sin(angle);
    vec2 corner = vec2(texcoord.x - 0.5, 0.5 - texcoord.y) * size;
    view.xy += vec2(c * corner.x - s * corner.y, s * corner.x + c * corner.y);
    view.z -= depthBias;
    gl_Position = proj * view;

    // Frames run along the rows of the texture, the rows filling its height.
    float frameCount = textureAnimParms.y;
    float perRow = textureAnimParms.z;
    float frame = mod(floor(age * textureAnimParms.x), frameCount);
    float column = mod(frame, perRow);
    float row = floor(frame / perRow);
    float rows = ceil(frameCount / perRow);
    vTexcoord = vec2((column + texcoord.x) * textureAnimParms.w, (row + texcoord.y) / rows);

    float life = lifetime > 0.0 ? age / lifetime : 1.0;
    float alpha = opacity * fade(age, fadeParms.x) * fade(lifetime - age, fadeParms.y);
    vColor = vec4(colourAt(life), alpha);
}
