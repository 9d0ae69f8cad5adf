#pragma once

#include "ParticleEmitter.h"

#include "core/src/Array.h"
#include "core/src/Ref.h"
#include "core/src/String.h"

#include <cstdint>

namespace core {
class ConfigFile;
}

namespace engine {

// A named list of emitters, usually read from a particle-system file. Every system is
// in one process-wide list while it lives, so loads of one file share it; systems are
// shared through counted handles. Entities bound to a system notice that it was read
// again by its revision stamp.
//
// A particle-system file (the text data format) holds only blocks named "emitter",
// each setting the emitter properties by name (see ParticleEmitter::getPropertyTable):
// numbers, bools, arrays of two or three numbers, a texture file name, and BlendMode
// as "Translucent" or "Additive" (any letter case), which every block must give.
// Properties left out take the reader's defaults (0, false, zeros, no texture).
class ParticleSystem {
public:
    // Makes an empty system without a file name, revision 0, entered in the list.
    ParticleSystem();
    // Leaves the list and releases the emitters.
    ~ParticleSystem();
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    // Appends a handle to an emitter (nothing for null).
    void addParticleEmitter(ParticleEmitter* emitter);
    // Removes the first handle to an emitter, releasing it.
    void removeParticleEmitter(ParticleEmitter* emitter);
    // Returns the emitters, in order.
    const core::Array<core::Ref<ParticleEmitter>>& getEmitters() const { return m_emitters; }

    // Returns or sets the file name ("" for systems made by scripts).
    const core::String& getFileName() const { return m_fileName; }
    void setFileName(const char* fileName) { m_fileName = fileName; }
    // Returns the revision stamp, taken from the high-resolution counter at each read;
    // every read gives a later stamp than any before it.
    int64_t getRevision() const { return m_revision; }

    // Reads the emitters from a file in place of the present ones and takes a new
    // revision (see read); the file's own errors pass on too.
    void reload(const char* fileName);
    // Takes the emitters of a parsed particle-system document in place of the present
    // ones and takes a new revision. Throws core::Exception "Invalid block in particle
    // system file %s" for a block not named exactly "emitter", "Invalid property enum
    // value in %s" for a bad BlendMode, both with fileName, and the textures' loading
    // errors; a failed read changes nothing.
    void read(const core::ConfigFile& document, const char* fileName);

    // Returns the system of a file name, else a new one read from the file and given
    // the name; throws core::Exception, and then no new system stays in the list.
    static ParticleSystem* load(const char* fileName);
    // Returns the first system whose file name is exactly name, or null; an empty name
    // finds nothing, so that systems made by scripts stay apart.
    static ParticleSystem* getParticleSystemByFilename(const char* name);
    // Returns every live system, oldest first.
    static const core::Array<ParticleSystem*>& getSystems();

private:
    core::Array<core::Ref<ParticleEmitter>> m_emitters;
    core::String m_fileName;
    int64_t m_revision;
};

} // namespace engine
