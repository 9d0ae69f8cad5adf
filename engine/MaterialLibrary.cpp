#include "MaterialLibrary.h"

#include "Material.h"
#include "PropertyTable.h"

#include "core/src/ConfigFile.h"

#include <cstring>
#include <memory>

namespace engine {

MaterialLibrary* MaterialLibrary::load(const char* fileName, int skipLevels) {
    std::unique_ptr<MaterialLibrary> library(new MaterialLibrary);
    core::ConfigFile file;
    file.load(fileName);
    // A texture that fails passes its own error on.
    const PropertyReadOptions options = {ENUM_BY_NUMBER, skipLevels, fileName, nullptr};
    const core::ConfigBlock* root = file.getRoot();
    for (int i = 0; i < root->getChildCount(); ++i) {
        const core::ConfigBlock* block = root->getChild(i);
        if (strcmp(block->getName(), "material") != 0) {
            continue;
        }
        const char* name = block->getString("Name", "");
        Material* material = Material::findMaterialByName(name);
        // A material that this read makes is held before it is set up, so that when a
        // property fails it goes again instead of staying in the list under its name.
        core::Ref<Material> made;
        if (!material) {
            made = new Material(name);
            material = made.get();
        }
        readProperties(*block, Material::getPropertyTable(), *material, options);
        library->m_materials.append(core::Ref<Material>(material));
    }
    return library.release();
}

Material* MaterialLibrary::findMaterial(const char* name) const {
    for (const core::Ref<Material>& material : m_materials) {
        if (strcmp(material->getName().c_str(), name) == 0) {
            return material.get();
        }
    }
    return nullptr;
}

} // namespace engine
