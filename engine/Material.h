#pragma once

#include "core/src/String.h"

namespace engine {

// How a mesh segment is drawn; shared through counted handles by meshes, entities,
// libraries and scripts. So far only its name: the maps, shader, switches and the
// process-wide list by name arrive with the material system.
class Material {
public:
    // Makes a material with the given name.
    explicit Material(const char* name) : m_name(name) {}
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    // Returns the name.
    const core::String& getName() const { return m_name; }

private:
    core::String m_name;
};

} // namespace engine
