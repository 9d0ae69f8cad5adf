#pragma once

#include "PropertyTable.h"
#include "RenderableTexture.h"

#include "core/src/Mat4x3.h"
#include "core/src/Ref.h"
#include "core/src/Vec2.h"
#include "core/src/Vec3.h"

namespace engine {

class MeshCDF;
class Skeleton;

// How the renderers blend an emitter's particles (script names "Translucent", "Additive").
enum ParticleBlendMode {
    PARTICLE_BLEND_TRANSLUCENT = 0,
    PARTICLE_BLEND_ADDITIVE = 1,
};

// One particle's state at emission; the renderers compute where and how it is now from
// this and its age, so nothing but the age changes after emission.
struct Particle {
    core::Vec3 position;  // where it was emitted
    core::Vec3 velocity;  // its initial velocity
    float age;            // seconds since emission; -1 for a free slot
    float lifetime;       // seconds
    float size;
    float random;         // 0..1, for the renderers' per-particle variation
};

static_assert(sizeof(Particle) == 40, "a particle is ten floats, copied as they are into vertex buffers");

// A record of emission and appearance properties, usually read from a particle-system
// file. The fields are the properties, named as in the files; the renderers use the
// appearance ones. Particles move from their emission state on a closed-form path:
// the constant acceleration Gravity with the drag AirResistance. Shared through counted
// handles.
class ParticleEmitter {
public:
    // Makes an emitter with every property 0, false or empty, except Opacity 1.
    ParticleEmitter();
    virtual ~ParticleEmitter();
    ParticleEmitter(const ParticleEmitter&) = delete;
    ParticleEmitter& operator=(const ParticleEmitter&) = delete;

    // Returns or sets the mesh surface that particles are emitted from instead of the box.
    MeshCDF* getMesh() const { return m_mesh.get(); }
    void setMesh(MeshCDF* mesh);
    // Returns or sets the skeleton that skins the mesh's emission points.
    Skeleton* getSkeleton() const { return m_skeleton.get(); }
    void setSkeleton(Skeleton* skeleton);

    // Returns colour key 0..3 (others read as key 3).
    core::Vec3& colorKey(int key);
    const core::Vec3& colorKey(int key) const;

    // Emits the particles of the given slots from the box, in the node space, or with
    // the node's world matrix into world space unless objectSpace.
    void emitFromBox(Particle* particles, const int* slots, int count, const core::Mat4x3& world) const;
    // Emits the particles of the given slots from the mesh surface, each point picked by
    // area and moving along the surface's normal there; a skeleton skins the points
    // against the node's world-to-local matrix. Falls back to the box for a particle
    // whose triangle the mesh no longer has.
    void emitFromMesh(Particle* particles, const int* slots, int count, const core::Mat4x3& world,
                      const core::Mat4x3& worldToLocal) const;
    // Returns a particle's position at its age: in world space, through the node's world
    // matrix when objectSpace, lifted to y = 0 when clampToGroundPlane.
    core::Vec3 getDisplacement(const Particle& particle, const core::Mat4x3& world) const;

    // Returns the table of the properties that particle-system files set, in reading order.
    static const PropertyTable<ParticleEmitter>& getPropertyTable();

    float emissionRate;            // particles per second
    float emissionTime;            // seconds of emission; 0 or less: without end
    int maxParticles;              // capacity of each instance
    bool spawnBurst;               // emits maxParticles at once instead of at the rate
    core::Vec3 boxMin;             // corners of the emission box, in the node's space
    core::Vec3 boxMax;
    core::Vec2 velocity;           // least and greatest initial speed
    core::Vec2 sprayAngle;         // least and greatest angle from the node's +y axis, degrees
    core::Ref<RenderableTexture> texture;
    float frameRate;               // texture animation frames per second
    int frameSize;                 // width of one animation frame in pixels; 0: the texture's width
    int frameCount;                // number of animation frames
    core::Vec2 lifetime;           // least and greatest lifetime, seconds
    core::Vec3 color0;             // colour keys over a particle's life
    core::Vec3 color1;
    core::Vec3 color2;
    core::Vec3 color3;
    bool colorAnimation;           // whether the colour keys are used
    float opacity;
    float fadeIn;                  // seconds
    float fadeOut;                 // seconds
    core::Vec2 size;               // least and greatest particle size
    core::Vec3 gravity;            // constant acceleration
    float airResistance;           // drag coefficient
    float rotationSpeed;           // turn of the particle image
    int blendMode;                 // ParticleBlendMode
    bool objectSpace;              // particles stay in the node's space and move with it
    bool clampToGroundPlane;       // positions below y = 0 are lifted to 0
    float depthBias;               // depth offset when drawing

private:
    // Emits one particle from the box.
    void emitOneFromBox(Particle& particle, const core::Mat4x3& world) const;

    core::Ref<MeshCDF> m_mesh;
    core::Ref<Skeleton> m_skeleton;
};

} // namespace engine
