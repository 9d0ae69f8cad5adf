#pragma once

#include "core/src/Array.h"
#include "core/src/Ref.h"

namespace engine {

class Material;

// The materials that one material library file creates or updates, in file order; a
// material named twice in the file is listed twice. Owned by its script handle.
//
// A library file holds top-level blocks named "material", each with the string
// property Name, the texture file names DiffuseMap, SpecularMap and NormalMap, the
// bools DoubleSided, Lighting and AlphaTest, the numbers (or value names) BlendMode and
// TextureAddressMode, and the numbers Glossiness and DepthBias. Every property that a
// block leaves out takes the reader's default (false, 0, no texture), not the default
// of a new material.
class MaterialLibrary {
public:
    MaterialLibrary() = default;
    MaterialLibrary(const MaterialLibrary&) = delete;
    MaterialLibrary& operator=(const MaterialLibrary&) = delete;

    // Returns a new library read from a file of the text data format, loading its
    // textures with skipLevels. Each block updates the material of its name in place,
    // or a new one. Errors of the file and of texture loads pass on; materials updated
    // before the error keep their changes, and materials that the failed read made are
    // gone again.
    static MaterialLibrary* load(const char* fileName, int skipLevels);

    // Returns the number of materials.
    int getMaterialCount() const { return m_materials.size(); }
    // Returns material i, which must lie in 0..count-1.
    Material* getMaterial(int i) const { return m_materials[i].get(); }
    // Returns the first material of the library with that name (exact comparison), or null.
    Material* findMaterial(const char* name) const;

private:
    core::Array<core::Ref<Material>> m_materials;
};

} // namespace engine
