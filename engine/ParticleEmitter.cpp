/*
 * Turns an emitter's property ranges into concrete particles at emission and later gives their
 * positions as a pure function of age. The emit functions take the caller's particle array plus a
 * list of slots and overwrite those slots with a start position, velocity, lifetime and size. Mesh
 * emission needs a usable mesh with float positions and otherwise hands over to box emission.
 * Nothing is integrated step by step, so getDisplacement can be called in any order and as often
 * as needed. The state outside the emitter is the random sequence and one skinning matrix buffer,
 * both shared by all emitters.
 */
#include "ParticleEmitter.h"

#include "Mesh.h"
#include "MeshCDF.h"
#include "ParticleRandom.h"
#include "Skeleton.h"

#include <cmath>
#include <cstdint>

namespace engine {

namespace {

// A range may run downwards: with a = 5, b = 2 and r = 0.5 the result is 3.5.
float lerp(float a, float b, float r) { return a + (b - a) * r; }
float lerp(const core::Vec2& range, float r) { return lerp(range.x, range.y, r); }

// Below this product of drag and age the exponential form loses its precision to
// cancellation, and a short series of it is used instead.
const float SMALL_DRAG = 1e-3f;

// Returns the factors of the initial velocity and of gravity in the closed-form path:
// p(t) = p0 + u a + g b, the solution of dv/dt = g - k v, with a = (1 - e^(-kt)) / k and
// b = (t - a) / k. Without drag (k = 0) they are t and t^2 / 2, the path's limit.
void pathFactors(float k, float t, float& a, float& b) {
    // The absolute value below lets a slightly negative drag take the series too, and a zero drag
    // never reaches the divisions by k.
    const float x = k * t;
    if (std::fabs(x) < SMALL_DRAG) {
        // Expanding e^(-x) gives a = t(1 - x/2 + x²/6) and b = t²(1/2 - x/6 + x²/24). For k = 0.01
        // and t = 0.05, x is 0.0005 and a is about 0.0499875.
        a = t * (1.0f - x * (0.5f - x / 6.0f));
        b = t * t * (0.5f - x * (1.0f / 6.0f - x / 24.0f));
        return;
    }
    const double kd = k;
    // Both results are small differences of nearly equal numbers when x is just above the
    // threshold, hence expm1 and double precision until the final casts. For k = 1 and t = 1, a is
    // about 0.632 and b about 0.368.
    const double ad = -std::expm1(-static_cast<double>(x)) / kd;
    a = static_cast<float>(ad);
    b = static_cast<float>((static_cast<double>(t) - ad) / kd);
}

// Returns vertex i of a float slot with at least three floats per vertex.
core::Vec3 vertexOf(const Mesh::VertexArray& slot, uint32_t i) {
    // The dimension is the stride in floats. The index is widened before the multiplication so
    // that a large mesh cannot wrap it at 32 bits.
    const float* v = static_cast<const float*>(slot.data) + static_cast<size_t>(i) * slot.dimension;
    return core::Vec3(v[0], v[1], v[2]);
}

// Must hold before vertexOf is used on a slot, since that casts the data to floats and reads three
// of them unchecked.
bool hasVectors(const Mesh::VertexArray& slot) {
    return slot.data && slot.type == VERTEX_FLOAT && slot.dimension >= 3;
}

// The skinning matrices of mesh emission, kept between calls so that emission
// allocates nothing once it has run. Main thread only, as all particle work.
core::Array<core::Mat4x3> skinningMatrices;

} // namespace

ParticleEmitter::ParticleEmitter()
    : emissionRate(0.0f), emissionTime(0.0f), maxParticles(0), spawnBurst(false), frameRate(0.0f), frameSize(0),
      frameCount(0), colorAnimation(false), opacity(1.0f), fadeIn(0.0f), fadeOut(0.0f), airResistance(0.0f),
      rotationSpeed(0.0f), blendMode(PARTICLE_BLEND_TRANSLUCENT), objectSpace(false), clampToGroundPlane(false),
      depthBias(0.0f) {}

ParticleEmitter::~ParticleEmitter() = default;

// Null is allowed and brings back emission from the box.
void ParticleEmitter::setMesh(MeshCDF* mesh) { m_mesh = mesh; }

void ParticleEmitter::setSkeleton(Skeleton* skeleton) { m_skeleton = skeleton; }

core::Vec3& ParticleEmitter::colorKey(int key) {
    switch (key) {
    case 0: return color0;
    case 1: return color1;
    case 2: return color2;
    default: return color3;
    }
}

const core::Vec3& ParticleEmitter::colorKey(int key) const {
    switch (key) {
    case 0: return color0;
    case 1: return color1;
    case 2: return color2;
    default: return color3;
    }
}

const PropertyTable<ParticleEmitter>& ParticleEmitter::getPropertyTable() {
    typedef ParticleEmitter E;
    // The rows are static because the table keeps a pointer to them beyond this call.
    static const PropertyRow<E> rows[] = {
        floatProperty("EmissionRate", &E::emissionRate),
        floatProperty("EmissionTime", &E::emissionTime),
        intProperty("MaxParticles", &E::maxParticles),
        boolProperty("SpawnBurst", &E::spawnBurst),
        vec2Property("SprayAngle", &E::sprayAngle),
        vec3Property("BoxMin", &E::boxMin),
        vec3Property("BoxMax", &E::boxMax),
        vec2Property("Velocity", &E::velocity),
        textureProperty("Texture", &E::texture),
        floatProperty("FrameRate", &E::frameRate),
        intProperty("FrameSize", &E::frameSize),
        intProperty("FrameCount", &E::frameCount),
        vec2Property("Lifetime", &E::lifetime),
        vec3Property("Color0", &E::color0),
        vec3Property("Color1", &E::color1),
        vec3Property("Color2", &E::color2),
        vec3Property("Color3", &E::color3),
        boolProperty("ColorAnimation", &E::colorAnimation),
        floatProperty("Opacity", &E::opacity),
        floatProperty("FadeIn", &E::fadeIn),
        floatProperty("FadeOut", &E::fadeOut),
        vec2Property("Size", &E::size),
        vec3Property("Gravity", &E::gravity),
        floatProperty("AirResistance", &E::airResistance),
        floatProperty("RotationSpeed", &E::rotationSpeed),
        enumProperty("BlendMode", &E::blendMode, "Translucent|Additive"),
        boolProperty("ObjectSpace", &E::objectSpace),
        boolProperty("ClampToGroundPlane", &E::clampToGroundPlane),
        floatProperty("DepthBias", &E::depthBias),
    };
    static const PropertyTable<E> table = {rows, static_cast<int>(sizeof rows / sizeof rows[0])};
    return table;
}

void ParticleEmitter::emitOneFromBox(Particle& particle, const core::Mat4x3& world) const {
    // One draw per use, in this order, so that a sequence of draws gives known particles.
    core::Vec3 position;
    // Separate statements fix the order of the draws; as constructor arguments they could be
    // evaluated in any order.
    position.x = lerp(boxMin.x, boxMax.x, ParticleRandom::unit());
    position.y = lerp(boxMin.y, boxMax.y, ParticleRandom::unit());
    position.z = lerp(boxMin.z, boxMax.z, ParticleRandom::unit());
    const float yaw = ParticleRandom::unit() * 6.2831855f - 3.1415927f;
    const float spray = lerp(sprayAngle, ParticleRandom::unit()) * 3.1415927f / 180.0f;
    const float speed = lerp(velocity, ParticleRandom::unit());
    // A unit vector tilted by spray from +y and turned by yaw about it: spray 0 gives (0, 1, 0),
    // spray 90 degrees with yaw 0 gives (1, 0, 0).
    core::Vec3 direction(std::sin(spray) * std::cos(yaw), std::cos(spray), std::sin(spray) * std::sin(yaw));
    core::Vec3 motion = direction * speed;
    if (!objectSpace) {
        position = position * world;
        // The basis alone is applied, as a velocity must not pick up the node's translation. A
        // scaled node therefore scales the speed here, unlike in mesh emission.
        motion = motion * world.basis;
    }
    particle.position = position;
    particle.velocity = motion;
    // An age of 0 or more marks the slot as live.
    particle.age = 0.0f;
    particle.lifetime = lerp(lifetime, ParticleRandom::unit());
    particle.size = lerp(size, ParticleRandom::unit());
    particle.random = ParticleRandom::unit();
}

void ParticleEmitter::emitFromBox(Particle* particles, const int* slots, int count, const core::Mat4x3& world) const {
    for (int i = 0; i < count; ++i) {
        emitOneFromBox(particles[slots[i]], world);
    }
}

void ParticleEmitter::emitFromMesh(Particle* particles, const int* slots, int count, const core::Mat4x3& world,
                                   const core::Mat4x3& worldToLocal) const {
    const Mesh* mesh = m_mesh && m_mesh->isUsable() ? m_mesh->getMesh() : nullptr;
    if (!mesh || !hasVectors(mesh->getVertexArrayInfo(VERTEX_POSITION))) {
        emitFromBox(particles, slots, count, world);
        return;
    }
    const Mesh::VertexArray& positions = mesh->getVertexArrayInfo(VERTEX_POSITION);
    const Mesh::VertexArray& normals = mesh->getVertexArrayInfo(VERTEX_NORMAL);
    const bool haveNormals = hasVectors(normals);
    const Mesh::VertexArray& boneSlot = mesh->getVertexArrayInfo(VERTEX_BONE_INDICES);
    const int32_t* bones = boneSlot.type == VERTEX_INT32 && boneSlot.dimension >= 1
                               ? static_cast<const int32_t*>(boneSlot.data)
                               : nullptr;
    // Stays 0 without a skeleton or integer bone indices, which turns skinning off below.
    const int boneCount = m_skeleton && bones ? m_skeleton->getBoneCount() : 0;
    if (boneCount > 0) {
        skinningMatrices.resize(boneCount);
        // The world-to-local matrix keeps skinned points in the node's space, so the world
        // transform further down applies to them as to unskinned ones.
        m_skeleton->computeSkinningMatrices(worldToLocal, skinningMatrices.data());
    }
    const core::Array<uint32_t>& indices = mesh->getIndices();
    const uint32_t vertexCount = static_cast<uint32_t>(mesh->getNumVertices());

    for (int i = 0; i < count; ++i) {
        Particle& particle = particles[slots[i]];
        const int triangle = m_mesh->findTriangle(ParticleRandom::unit());
        const float r1 = ParticleRandom::unit();
        const float r2 = ParticleRandom::unit();
        // The mesh may have changed since the distribution was made.
        const uint32_t* corner = 3 * triangle + 2 < indices.size() ? indices.data() + 3 * triangle : nullptr;
        // This fallback makes its own full set of draws after the three already used for the
        // surface point.
        if (!corner || corner[0] >= vertexCount || corner[1] >= vertexCount || corner[2] >= vertexCount) {
            emitOneFromBox(particle, world);
            continue;
        }
        // The square root spreads points evenly over the triangle; without it they would crowd at
        // the first corner. For r1 = 0.25 and r2 = 0.5 the weights are 0.5, 0.25 and 0.25.
        const float root = std::sqrt(r1);
        const float weights[3] = {1.0f - root, r2 * root, 0.0f};
        const float weightC = 1.0f - weights[0] - weights[1];
        core::Vec3 p[3];
        core::Vec3 n[3];
        for (int k = 0; k < 3; ++k) {
            p[k] = vertexOf(positions, corner[k]);
            n[k] = haveNormals ? vertexOf(normals, corner[k]) : core::Vec3();
            if (boneCount > 0) {
                // Each corner follows a single bone, the first index of its vertex.
                const int32_t bone = bones[static_cast<size_t>(corner[k]) * boneSlot.dimension];
                // A corner with a bone number out of range keeps its unskinned position.
                if (bone >= 0 && bone < boneCount) {
                    p[k] = p[k] * skinningMatrices[bone];
                    n[k] = n[k] * skinningMatrices[bone].basis;
                }
            }
        }
        // Computed after skinning, so the direction follows the posed triangle. Its length does
        // not matter, as it is normalised below.
        if (!haveNormals) {
            // Without normals the points move away from the face they lie on.
            n[0] = n[1] = n[2] = core::cross(p[1] - p[0], p[2] - p[0]);
        }
        core::Vec3 position = p[0] * weights[0] + p[1] * weights[1] + p[2] * weightC;
        core::Vec3 direction = n[0] * weights[0] + n[1] * weights[1] + n[2] * weightC;
        particle.age = 0.0f;
        particle.lifetime = lerp(lifetime, ParticleRandom::unit());
        particle.size = lerp(size, ParticleRandom::unit());
        particle.random = ParticleRandom::unit();
        if (!objectSpace) {
            position = position * world;
            direction = direction * world.basis;
        }
        const float speed = lerp(velocity, ParticleRandom::unit());
        // Measured after the world transform, so the node's scale does not alter the speed.
        const float length = direction.length();
        particle.position = position;
        // A point whose normals cancel out has no direction to leave in.
        particle.velocity = length > 0.0f ? direction / length * speed : core::Vec3();
    }
}

core::Vec3 ParticleEmitter::getDisplacement(const Particle& particle, const core::Mat4x3& world) const {
    float a;
    float b;
    pathFactors(airResistance, particle.age, a, b);
    // Without drag, an upward speed of 10 and a gravity of -10 at age 2 give 10 * 2 - 10 * 2 = 0,
    // back at the start height. In object space gravity is added before the world transform, so it
    // turns with the node.
    core::Vec3 position = particle.position + particle.velocity * a + gravity * b;
    if (objectSpace) {
        position = position * world;
    }
    // Tested after the transform, so the plane is y = 0 of the world. The negated comparison also
    // sends a NaN height to 0.
    if (clampToGroundPlane && !(position.y > 0.0f)) {
        position.y = 0.0f;
    }
    return position;
}

} // namespace engine
