#include "ParticleEntity.h"

#include "MeshCDF.h"
#include "Node.h"
#include "ParticleRandom.h"
#include "ParticleSystem.h"

#include <cfloat>
#include <cstdint>

namespace engine {

namespace {

// The most particles one instance is given room for in advance; a larger capacity is
// reached by growing, so that a huge MaxParticles costs memory only when it is used.
const int MAX_RESERVED_PARTICLES = 1 << 16;
// Particles are emitted in batches of at most this many.
const int EMIT_BATCH = 1024;
// The most particles one instance makes in one update. Only a rate and a time step
// far beyond any effect's reach owe more; those beyond it count as emitted without
// being made, since they would only replace one another.
const int64_t MAX_EMITTED_PER_UPDATE = 1 << 20;
// How many particles an instance's bounds sample takes between full passes, and how
// many updates a full pass comes round in.
const int BOUNDS_SAMPLES = 50;
const int FULL_PASS_PERIOD = 100;
const float FULL_PASS_START = 100000.0f;

// Returns a float truncated to a whole count: 0 for anything not above 0, and at most
// 4e18, so that the conversion stays defined for any float.
int64_t wholeCount(float value) {
    if (!(value > 0.0f)) {
        return 0;
    }
    return value < 4.0e18f ? static_cast<int64_t>(value) : static_cast<int64_t>(4.0e18f);
}

const core::Mat4x3 IDENTITY;

} // namespace

ParticleEmitterInstance::ParticleEmitterInstance(ParticleEntity* owner, ParticleEmitter* emitter)
    : m_owner(owner), m_emitter(emitter), m_emitted(0), m_alive(0), m_elapsed(0.0f) {
    const int capacity = emitter->maxParticles;
    const int reserved = capacity < MAX_RESERVED_PARTICLES ? capacity : MAX_RESERVED_PARTICLES;
    m_particles.reserve(reserved);
    m_freeSlots.reserve(reserved);
}

void ParticleEmitterInstance::reset() {
    // Emptied, not freed: the next particles go into the same blocks.
    m_particles.resize(0);
    m_freeSlots.resize(0);
    m_emitted = 0;
    m_alive = 0;
    m_elapsed = 0.0f;
}

int ParticleEmitterInstance::chooseSlot() {
    if (!m_freeSlots.isEmpty()) {
        const int slot = m_freeSlots.back();
        m_freeSlots.removeLast();
        return slot;
    }
    if (m_particles.size() < m_emitter->maxParticles) {
        m_particles.append(Particle{});
        return m_particles.size() - 1;
    }
    // An emitter of no capacity has nothing to replace (and a random slot of none
    // would divide by zero).
    if (m_particles.isEmpty()) {
        return -1;
    }
    --m_alive;
    return ParticleRandom::next() % m_particles.size();
}

void ParticleEmitterInstance::emit(float dt, const core::Mat4x3& world, const core::Mat4x3& worldToLocal) {
    m_elapsed += dt;
    const ParticleEmitter& emitter = *m_emitter;
    int64_t owed;
    if (emitter.spawnBurst) {
        owed = static_cast<int64_t>(emitter.maxParticles) - m_emitted;
    } else {
        const float limit = emitter.emissionTime > 0.0f ? emitter.emissionTime : FLT_MAX;
        const float time = limit < m_elapsed ? limit : m_elapsed;
        owed = wholeCount(emitter.emissionRate * time) - m_emitted;
    }
    if (owed > MAX_EMITTED_PER_UPDATE) {
        m_emitted += owed - MAX_EMITTED_PER_UPDATE;
        owed = MAX_EMITTED_PER_UPDATE;
    }
    const MeshCDF* mesh = emitter.getMesh();
    const bool fromMesh = mesh && mesh->isUsable();
    int slots[EMIT_BATCH];
    while (owed > 0) {
        const int wanted = owed < EMIT_BATCH ? static_cast<int>(owed) : EMIT_BATCH;
        int batch = 0;
        while (batch < wanted) {
            const int slot = chooseSlot();
            if (slot < 0) {
                break;
            }
            slots[batch++] = slot;
        }
        if (batch == 0) {
            return;
        }
        if (fromMesh) {
            emitter.emitFromMesh(m_particles.data(), slots, batch, world, worldToLocal);
        } else {
            emitter.emitFromBox(m_particles.data(), slots, batch, world);
        }
        m_emitted += batch;
        m_alive += batch;
        owed -= batch;
    }
}

void ParticleEmitterInstance::simulate(float dt) {
    Particle* particles = m_particles.data();
    const int count = m_particles.size();
    for (int i = 0; i < count; ++i) {
        Particle& particle = particles[i];
        if (particle.age >= 0.0f) {
            particle.age += dt;
            if (particle.lifetime < particle.age) {
                m_freeSlots.append(i);
                particle.age = -1.0f;
                --m_alive;
            }
        }
    }
}

ParticleEntity::ParticleEntity(ParticleSystem* system)
    : RenderEntity(RENDER_ENTITY_PARTICLES), m_revision(0), m_emitting(true), m_sampleCounter(-1) {
    setParticleSystem(system);
}

ParticleEntity::~ParticleEntity() {
    m_instances.deleteAll();
    m_system.release();
}

void ParticleEntity::setParticleSystem(ParticleSystem* system) {
    m_system = system;
    m_instances.deleteAll();
    m_revision = system ? system->getRevision() : 0;
    if (system) {
        const core::Array<core::Ref<ParticleEmitter>>& emitters = system->getEmitters();
        m_instances.reserve(emitters.size());
        for (const core::Ref<ParticleEmitter>& emitter : emitters) {
            core::ScopedPtr<ParticleEmitterInstance> instance(new ParticleEmitterInstance(this, emitter.get()));
            m_instances.append(instance.get());
            instance.release();
        }
    }
    reset();
}

void ParticleEntity::reset() {
    for (ParticleEmitterInstance* instance : m_instances) {
        instance->reset();
    }
    m_sampleCounter = -1;
    if (Node* owner = getOwner()) {
        const core::Vec3 position = owner->getLocalToWorldMatrix().translation;
        m_bounds = core::Aabb(position, position);
    }
    markSpatialDirty();
}

bool ParticleEntity::isAlive() const {
    for (const ParticleEmitterInstance* instance : m_instances) {
        const ParticleEmitter& emitter = *instance->getEmitter();
        if (instance->getElapsedTime() < emitter.emissionTime + emitter.lifetime.y) {
            return true;
        }
    }
    return false;
}

void ParticleEntity::update(float dt) {
    if (!m_system) {
        return;
    }
    if (m_revision != m_system->getRevision()) {
        setParticleSystem(m_system.get());
    }
    // Time does not run backwards for particles, and a step that is not a number would
    // leave every age it touched neither live nor free.
    if (!(dt > 0.0f) || dt > FLT_MAX) {
        dt = 0.0f;
    }
    Node* owner = getOwner();
    const core::Mat4x3& world = owner ? owner->getLocalToWorldMatrix() : IDENTITY;
    const core::Mat4x3& worldToLocal = owner ? owner->getWorldToLocalMatrix() : IDENTITY;
    for (ParticleEmitterInstance* instance : m_instances) {
        if (m_emitting) {
            instance->emit(dt, world, worldToLocal);
        }
        instance->simulate(dt);
    }
    updateBounds(world);
}

void ParticleEntity::updateBounds(const core::Mat4x3& world) {
    const ParticleEmitterInstance* first = nullptr;
    for (const ParticleEmitterInstance* instance : m_instances) {
        if (instance->getAliveCount() > 0) {
            first = instance;
            break;
        }
    }
    if (!first) {
        return;
    }
    if (m_sampleCounter < 0) {
        for (const Particle& particle : first->getParticles()) {
            if (particle.age >= 0.0f) {
                const core::Vec3 position = first->getEmitter()->getDisplacement(particle, world);
                m_bounds = core::Aabb(position, position);
                break;
            }
        }
        m_sampleCounter = ParticleRandom::next() & 0xFFFF;
    }
    const int q = m_sampleCounter;
    const bool fullPass = q % FULL_PASS_PERIOD == 0;
    if (fullPass) {
        m_bounds = core::Aabb(core::Vec3(FULL_PASS_START, FULL_PASS_START, FULL_PASS_START),
                              core::Vec3(-FULL_PASS_START, -FULL_PASS_START, -FULL_PASS_START));
    }
    for (const ParticleEmitterInstance* instance : m_instances) {
        if (instance->getAliveCount() <= 0) {
            continue;
        }
        const ParticleEmitter& emitter = *instance->getEmitter();
        const float grow = emitter.size.y;
        const core::Vec3 margin(grow, grow, grow);
        const Particle* particles = instance->getParticles().data();
        const int n = instance->getParticles().size();
        const int samples = fullPass || n <= BOUNDS_SAMPLES ? n : BOUNDS_SAMPLES;
        const int step = fullPass || n / BOUNDS_SAMPLES < 1 ? 1 : n / BOUNDS_SAMPLES;
        int i = fullPass ? 0 : q % n;
        for (int k = 0; k < samples; ++k) {
            const Particle& particle = particles[i];
            if (particle.age >= 0.0f) {
                const core::Vec3 position = emitter.getDisplacement(particle, world);
                m_bounds.merge(position - margin);
                m_bounds.merge(position + margin);
            }
            i += step;
            if (i >= n) {
                i -= n;
            }
        }
    }
    // Kept non-negative, so that the counter can run for ever.
    m_sampleCounter = (m_sampleCounter + 1) & 0x7FFFFFFF;
    markSpatialDirty();
}

} // namespace engine
