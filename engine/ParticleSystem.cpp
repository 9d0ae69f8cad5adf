#include "ParticleSystem.h"

#include "PropertyTable.h"

#include "core/src/Clock.h"
#include "core/src/ConfigFile.h"
#include "core/src/Exception.h"

#include <cstring>

namespace engine {

namespace {

// Constant-initialised, so systems destroyed at exit still find it.
core::Array<ParticleSystem*> systems;

int64_t latestRevision = 0;

// Returns the counter's reading, moved past every earlier revision: two reads within
// one tick of the counter must still tell their entities apart.
int64_t nextRevision() {
    int64_t revision = core::getPerformanceCounter();
    if (revision <= latestRevision) {
        revision = latestRevision + 1;
    }
    latestRevision = revision;
    return revision;
}

} // namespace

ParticleSystem::ParticleSystem() : m_revision(0) {
    m_emitters.reserve(8);
    systems.append(this);
}

ParticleSystem::~ParticleSystem() {
    systems.removeValue(this);
    m_emitters.clear();
}

const core::Array<ParticleSystem*>& ParticleSystem::getSystems() { return systems; }

void ParticleSystem::addParticleEmitter(ParticleEmitter* emitter) {
    // Every entry is an emitter: instances and renderers read them without a test.
    if (emitter) {
        m_emitters.append(core::Ref<ParticleEmitter>(emitter));
    }
}

void ParticleSystem::removeParticleEmitter(ParticleEmitter* emitter) {
    for (int i = 0; i < m_emitters.size(); ++i) {
        if (m_emitters[i].get() == emitter) {
            m_emitters.removeAt(i);
            return;
        }
    }
}

void ParticleSystem::reload(const char* fileName) {
    const char* name = fileName ? fileName : "";
    core::ConfigFile file;
    file.load(name);
    read(file, name);
}

void ParticleSystem::read(const core::ConfigFile& document, const char* fileName) {
    const char* name = fileName ? fileName : "";
    const core::ConfigBlock* root = document.getRoot();
    for (int i = 0; i < root->getChildCount(); ++i) {
        if (strcmp(root->getChild(i)->getName(), "emitter") != 0) {
            throw core::Exception("Invalid block in particle system file %s", name);
        }
    }
    // Read aside and put in place at the end, so that a file with a fault leaves the
    // system and the entities bound to it as they were.
    core::Array<core::Ref<ParticleEmitter>> emitters;
    emitters.reserve(root->getChildCount() > 8 ? root->getChildCount() : 8);
    // A texture that fails names this file: it is what the game asked for.
    const PropertyReadOptions options = {ENUM_BY_NAME, 0, name, "particle system file"};
    for (int i = 0; i < root->getChildCount(); ++i) {
        core::Ref<ParticleEmitter> emitter(new ParticleEmitter);
        readProperties(*root->getChild(i), ParticleEmitter::getPropertyTable(), *emitter, options);
        emitters.append(emitter);
    }
    m_emitters.swap(emitters);
    m_revision = nextRevision();
}

ParticleSystem* ParticleSystem::load(const char* fileName) {
    if (ParticleSystem* system = getParticleSystemByFilename(fileName)) {
        return system;
    }
    core::ScopedPtr<ParticleSystem> system(new ParticleSystem);
    system->reload(fileName);
    system->setFileName(fileName);
    return system.release();
}

ParticleSystem* ParticleSystem::getParticleSystemByFilename(const char* name) {
    if (!name || !*name) {
        return nullptr;
    }
    for (ParticleSystem* system : systems) {
        if (strcmp(system->m_fileName.c_str(), name) == 0) {
            return system;
        }
    }
    return nullptr;
}

} // namespace engine
