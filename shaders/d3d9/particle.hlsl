// Particles. Each particle arrives as four vertices that carry its state at emission
// (position, velocity, and age, size, random value, lifetime) and one corner of its
// quad each. The vertex program moves the particle along its path to its age, then
// spreads the corners in the view plane, so that the quad faces the camera, turned by
// its rotation; its colour, fading and texture frame come from the emitter.

float4x4 g_localToWorld;     // the node's, for particles kept in its space; else the identity
float4x4 g_modelView;        // the camera's view
float4x4 g_proj;             // the camera's projection
float3 g_fadeParams;         // 1 / fade-in time, 1 / fade-out time (infinite: no fade), fade-out time
float4 g_textureAnimParams;  // frames per second, frame count, frames per row, frame width / texture width
float3 g_gravity;
float g_airResistance;
float g_rotationSpeed;       // radians per second
float g_clampToGroundPlane;  // the lowest height a particle takes
float g_depthBias;           // moves the quad this far toward the camera
float3 g_colorTable[4];      // colour keys at the start, a third, two thirds and the end of life
float g_opacity;

sampler2D g_texture;

struct ParticleOut {
    float4 position : POSITION;
    float2 texcoord : TEXCOORD0;
    float4 color : COLOR0;
};

// Returns the colour at a fraction of the life, between the two nearest keys.
float3 colourAt(float life) {
    float s = saturate(life) * 3.0;
    float3 early = lerp(g_colorTable[0], g_colorTable[1], saturate(s));
    float3 middle = lerp(g_colorTable[1], g_colorTable[2], saturate(s - 1.0));
    float3 late = lerp(g_colorTable[2], g_colorTable[3], saturate(s - 2.0));
    return s < 1.0 ? early : (s < 2.0 ? middle : late);
}

// Returns a fade factor of the time t into a fade with the given reciprocal length.
float fade(float t, float reciprocal) {
    return reciprocal > 1.0e37 ? 1.0 : saturate(t * reciprocal);
}

ParticleOut particle_vs(float3 position : POSITION, float3 velocity : NORMAL, float2 corner : TEXCOORD0,
                        float4 parms : COLOR0) {
    float age = parms.x;
    float size = parms.y;
    float random = parms.z;
    float lifetime = parms.w;

    // The path of dv/dt = g - k v from velocity u: p = p0 + u a + g b. Without drag
    // (small k t) the series of a and b, whose limits are t and t^2 / 2.
    float x = g_airResistance * age;
    bool slight = abs(x) < 1.0e-3;
    float k = slight ? 1.0 : g_airResistance;
    float dragA = (1.0 - exp(-k * age)) / k;
    float dragB = (age - dragA) / k;
    float seriesA = age * (1.0 - x * (0.5 - x / 6.0));
    float seriesB = age * age * (0.5 - x * (1.0 / 6.0 - x / 24.0));
    float a = slight ? seriesA : dragA;
    float b = slight ? seriesB : dragB;

    float4 world = mul(g_localToWorld, float4(position + velocity * a + g_gravity * b, 1.0));
    world.y = max(world.y, g_clampToGroundPlane);
    float4 view = mul(g_modelView, world);

    // Half the particles turn one way, half the other.
    float angle = g_rotationSpeed * age * (random < 0.5 ? -1.0 : 1.0);
    float c = cos(angle);
    float s = sin(angle);
    float2 offset = float2(corner.x - 0.5, 0.5 - corner.y) * size;
    view.xy += float2(c * offset.x - s * offset.y, s * offset.x + c * offset.y);
    view.z -= g_depthBias;

    ParticleOut o;
    o.position = mul(g_proj, view);

    // Frames run along the rows of the texture, the rows filling its height.
    float frameCount = g_textureAnimParams.y;
    float perRow = g_textureAnimParams.z;
    float step = floor(age * g_textureAnimParams.x);
    float frame = step - frameCount * floor(step / frameCount);
    float column = frame - perRow * floor(frame / perRow);
    float row = floor(frame / perRow);
    float rows = ceil(frameCount / perRow);
    o.texcoord = float2((column + corner.x) * g_textureAnimParams.w, (row + corner.y) / rows);

    float life = lifetime > 0.0 ? age / lifetime : 1.0;
    float alpha = g_opacity * fade(age, g_fadeParams.x) * fade(lifetime - age, g_fadeParams.y);
    o.color = float4(colourAt(life), alpha);
    return o;
}

// The texture's frame times the particle's colour and fading opacity.
float4 particle_ps(float2 texcoord : TEXCOORD0, float4 color : COLOR0) : COLOR {
    return tex2D(g_texture, texcoord) * color;
}
