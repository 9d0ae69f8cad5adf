#pragma once

#include "ParticleEmitter.h"
#include "RenderEntity.h"

#include "core/src/Aabb.h"
#include "core/src/Array.h"
#include "core/src/Mat4x3.h"
#include "core/src/Ref.h"

#include <cstdint>

namespace engine {

class ParticleEntity;
class ParticleSystem;

// The particles of one emitter on one entity: a block of particle slots, a free one's
// age -1, and the indices of the free slots. Slots are named by index, so growing the
// block never invalidates a chosen slot.
class ParticleEmitterInstance {
public:
    // Makes an empty instance of the emitter, with room for its MaxParticles.
    ParticleEmitterInstance(ParticleEntity* owner, ParticleEmitter* emitter);
    ParticleEmitterInstance(const ParticleEmitterInstance&) = delete;
    ParticleEmitterInstance& operator=(const ParticleEmitterInstance&) = delete;

    // Returns the entity and the emitter.
    ParticleEntity* getOwner() const { return m_owner; }
    ParticleEmitter* getEmitter() const { return m_emitter.get(); }
    // Returns the particle slots, free ones among them.
    const core::Array<Particle>& getParticles() const { return m_particles; }
    // Returns the indices of the free slots; the last is used first.
    const core::Array<int>& getFreeSlots() const { return m_freeSlots; }
    // Returns how many particles have been emitted since the last reset.
    int64_t getEmittedCount() const { return m_emitted; }
    // Returns how many slots hold a live particle.
    int getAliveCount() const { return m_alive; }
    // Returns the seconds of emission since the last reset.
    float getElapsedTime() const { return m_elapsed; }

    // Moves the elapsed time on and emits what the emitter owes by then: MaxParticles
    // in all with SpawnBurst, else the rate times the elapsed time (within EmissionTime).
    // Past capacity, new particles replace random live ones.
    void emit(float dt, const core::Mat4x3& world, const core::Mat4x3& worldToLocal);
    // Ages every live particle and frees those past their lifetime.
    void simulate(float dt);
    // Drops every particle and zeroes the counts and the elapsed time.
    void reset();

private:
    // Returns a slot for a new particle, or -1 when there can be none.
    int chooseSlot();

    ParticleEntity* m_owner;
    core::Ref<ParticleEmitter> m_emitter;
    core::Array<Particle> m_particles;
    core::Array<int> m_freeSlots;
    int64_t m_emitted;
    int m_alive;
    float m_elapsed;
};

// The render entity that runs a particle system on its node: one emitter instance per
// emitter of the system, which update emits and ages, and world bounds for culling,
// refreshed from a sample of the particles each update. Shared through counted handles.
class ParticleEntity : public RenderEntity {
public:
    // Makes an emitting entity bound to a system, or to none.
    explicit ParticleEntity(ParticleSystem* system = nullptr);
    // Releases the instances and the system.
    ~ParticleEntity() override;

    // Binds a system (or none): new instances, one per emitter in order, then a reset.
    void setParticleSystem(ParticleSystem* system);
    // Returns the system, or null.
    ParticleSystem* getParticleSystem() const { return m_system.get(); }
    // Returns whether a system is bound: without one there is nothing to draw.
    bool isDrawable() const override { return m_system.get() != nullptr; }
    // Returns the instances, one per emitter of the system when it was bound; they live
    // until the next binding.
    const core::Array<ParticleEmitterInstance*>& getInstances() const { return m_instances; }

    // Runs one step of dt seconds: rebinds when the system was read again since it was
    // bound, emits (while emitting) and ages every instance, then updates the bounds.
    // Without a system it does nothing; a dt that is not a positive number counts as 0.
    void update(float dt);
    // Starts or stops emitting; a stopped entity still ages and drops its particles.
    void start() { m_emitting = true; }
    void stop() { m_emitting = false; }
    // Returns whether the entity emits.
    bool isEmitting() const { return m_emitting; }
    // Drops every particle; the bounds become the node's world position (when there is
    // a node) and are rebuilt from the particles from the next update on.
    void reset();
    // Returns whether some instance may still have particles: its elapsed time is below
    // its emitter's EmissionTime plus greatest lifetime.
    bool isAlive() const;

    // Returns the bounds that the latest update or reset left.
    core::Aabb getWorldBounds() const override { return m_bounds; }

private:
    // Widens the bounds by a sample of the live particles; every hundredth update
    // rebuilds them from all particles.
    void updateBounds(const core::Mat4x3& world);

    core::Ref<ParticleSystem> m_system;
    core::Array<ParticleEmitterInstance*> m_instances;  // owned
    int64_t m_revision;
    bool m_emitting;
    core::Aabb m_bounds;
    int m_sampleCounter;
};

} // namespace engine
