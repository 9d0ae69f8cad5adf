// Steps a particle entity whose one emitter keeps 10,000 or 100,000 particles alive (a
// two-second lifetime, half the count emitted per second from a box with spray, under
// gravity and drag), and a plain loop doing the same arithmetic over one contiguous
// array: ageing with a stack of free slots, box emission with the same generator and
// draws, and the bounds sample of 50 particles (all of them every hundredth step).
// Prints nanoseconds per live particle and step for both and their ratio. Run with
// scripts/bench.sh.
#include "StepTimer.h"

#include "core/src/Aabb.h"
#include "engine/Node.h"
#include "engine/ParticleEmitter.h"
#include "engine/ParticleEntity.h"
#include "engine/ParticleSystem.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Both loops advance by this same fixed step of a sixtieth of a second.
const float DT = 1.0f / 60.0f;
const float LIFETIME = 2.0f;

void shape(engine::ParticleEmitter& emitter, int count) {
    emitter.maxParticles = count;
    // Rate times lifetime equals the cap: for 10,000 particles, 5,000 a second for two seconds.
    emitter.emissionRate = count / LIFETIME;
    // The pair is a range that PlainLoop interpolates over; equal ends give every particle the
    // same lifetime.
    emitter.lifetime = core::Vec2(LIFETIME, LIFETIME);
    emitter.boxMin = core::Vec3(-1, 0, -1);
    emitter.boxMax = core::Vec3(1, 0.5f, 1);
    emitter.velocity = core::Vec2(1, 3);
    emitter.sprayAngle = core::Vec2(0, 30);
    emitter.size = core::Vec2(0.1f, 0.3f);
    emitter.gravity = core::Vec3(0, -9.8f, 0);
    emitter.airResistance = 0.5f;
}

// The same work as the entity's update, written out over plain arrays.
class PlainLoop {
public:
    // Both arrays reserve their largest possible size, so no step has to reallocate. A slot is on
    // the free stack at most once, so m_free can't outgrow the cap either.
    explicit PlainLoop(const engine::ParticleEmitter& emitter) : m_emitter(emitter) {
        m_particles.reserve(emitter.maxParticles);
        m_free.reserve(emitter.maxParticles);
    }

    // Emits first, then ages, then samples the bounds. A new particle is therefore aged by dt in
    // its first step, and a slot freed here is reused in the next step at the earliest.
    void step(float dt) {
        const engine::ParticleEmitter& e = m_emitter;
        m_elapsed += dt;
        // The debt comes from the total time, so fractions carry over: at 5,000 a second the first
        // step owes 83 of 83.33, and the total after two is 166.
        int64_t owed = static_cast<int64_t>(e.emissionRate * m_elapsed) - m_emitted;
        for (; owed > 0; --owed, ++m_emitted) {
            int slot;
            if (!m_free.empty()) {
                slot = m_free.back();
                m_free.pop_back();
            } else if (static_cast<int>(m_particles.size()) < e.maxParticles) {
                slot = static_cast<int>(m_particles.size());
                m_particles.push_back(engine::Particle{});
            } else {
                // With no free slot and the array at its cap, a live particle is overwritten,
                // which leaves the live count unchanged.
                slot = draw() % static_cast<int>(m_particles.size());
            }
            engine::Particle& p = m_particles[slot];
            p.position = core::Vec3(lerp(e.boxMin.x, e.boxMax.x, unit()), lerp(e.boxMin.y, e.boxMax.y, unit()),
                                    lerp(e.boxMin.z, e.boxMax.z, unit()));
            const float yaw = unit() * 6.2831855f - 3.1415927f;
            const float spray = lerp(e.sprayAngle.x, e.sprayAngle.y, unit()) * 3.1415927f / 180.0f;
            const float speed = lerp(e.velocity.x, e.velocity.y, unit());
            // Spray tilts the direction away from straight up and yaw turns it about the vertical.
            // At 30 degrees the upward part is 0.87 and the sideways part 0.5.
            p.velocity = core::Vec3(std::sin(spray) * std::cos(yaw), std::cos(spray), std::sin(spray) * std::sin(yaw)) *
                         speed;
            p.age = 0.0f;
            p.lifetime = lerp(e.lifetime.x, e.lifetime.y, unit());
            p.size = lerp(e.size.x, e.size.y, unit());
            p.random = unit();
        }
        const int n = static_cast<int>(m_particles.size());
        for (int i = 0; i < n; ++i) {
            engine::Particle& p = m_particles[i];
            // A negative age marks a free slot; skipping it keeps the slot from being pushed
            // twice.
            if (p.age >= 0.0f) {
                p.age += dt;
                if (p.lifetime < p.age) {
                    m_free.push_back(i);
                    p.age = -1.0f;
                }
            }
        }
        const bool full = m_steps++ % 100 == 0;
        if (full) {
            // The box starts inside out, so the first merged point replaces both corners. Between
            // full passes it only grows.
            m_bounds = core::Aabb(core::Vec3(1e5f, 1e5f, 1e5f), core::Vec3(-1e5f, -1e5f, -1e5f));
        }
        const int samples = full ? n : 50;
        // With 10,000 slots the stride is 200, visiting slots 0, 200 and so on to 9,800.
        const int stride = full ? 1 : n / 50;
        for (int k = 0, i = 0; k < samples; ++k, i = (i + stride) % n) {
            const engine::Particle& p = m_particles[i];
            if (p.age >= 0.0f) {
                const float kd = e.airResistance;
                // Position follows in closed form from age, so the stored position and velocity
                // stay as emitted. With drag 0.5 and age 2, a is 1.26 and b is 1.47. Drag must not
                // be zero, and expm1 keeps precision at small ages.
                const float a = static_cast<float>(-std::expm1(-static_cast<double>(kd * p.age)) / kd);
                const float b = (p.age - a) / kd;
                const core::Vec3 at = p.position + p.velocity * a + e.gravity * b;
                const core::Vec3 grow(e.size.y, e.size.y, e.size.y);
                m_bounds.merge(at - grow);
                m_bounds.merge(at + grow);
            }
        }
    }
    // Slots are never removed from the array, so those not on the free stack are alive.
    int alive() const { return static_cast<int>(m_particles.size() - m_free.size()); }

private:
    static float lerp(float a, float b, float r) { return a + (b - a) * r; }
    int draw() {
        // Unsigned arithmetic wraps by definition. From state 1 the first draw is 41.
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7FFFu);
    }
    float unit() { return static_cast<float>(draw() / 32767.0); }

    // Held by reference, so the emitter must outlive this object.
    const engine::ParticleEmitter& m_emitter;
    std::vector<engine::Particle> m_particles;
    std::vector<int> m_free;
    int64_t m_emitted = 0;
    float m_elapsed = 0.0f;
    uint32_t m_state = 1;
    int m_steps = 0;
    core::Aabb m_bounds;
};

} // namespace

int main() {
    printf("%9s %12s %14s %14s %8s\n", "particles", "live", "entity ns/p", "plain ns/p", "ratio");
    for (int count : {10000, 100000}) {
        core::Ref<engine::ParticleEmitter> emitter(new engine::ParticleEmitter);
        shape(*emitter, count);
        core::Ref<engine::ParticleSystem> system(new engine::ParticleSystem);
        system->addParticleEmitter(emitter.get());
        engine::Node node;
        core::Ref<engine::ParticleEntity> entity(new engine::ParticleEntity(system.get()));
        node.setRenderEntity(entity.get());
        PlainLoop plain(*emitter);
        // Three seconds first, so that both run full and in balance.
        for (int i = 0; i < 180; ++i) {
            entity->update(DT);
            plain.step(DT);
        }
        const int live = entity->getInstances()[0]->getAliveCount();
        const double entitySeconds = bench::secondsPerStep([&] { entity->update(DT); });
        const double plainSeconds = bench::secondsPerStep([&] { plain.step(DT); });
        // Each time is divided by its own live count, but the ratio compares whole steps.
        printf("%9d %12d %14.2f %14.2f %8.2f\n", count, live, entitySeconds * 1e9 / live,
               plainSeconds * 1e9 / plain.alive(), entitySeconds / plainSeconds);
    }
    return 0;
}
