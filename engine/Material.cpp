#include "Material.h"

#include "core/src/Exception.h"
#include "core/src/HashIndex.h"
#include "core/src/HashMap.h"

#include <cstring>

namespace engine {

namespace {

// Drops a texture handle that holds a texture of the renderer.
void dropIfMadeBy(core::Ref<RenderableTexture>& texture, Renderer* renderer) {
    if (texture && texture->getRenderer() == renderer) {
        texture.release();
    }
}

uint32_t hashName(const char* name) { return core::fnv1a(name, strlen(name)); }

} // namespace

// The process-wide list of materials in creation order, and its index by name. A
// material that goes leaves a hole, so that leaving costs no search and no shifting;
// the holes are closed when half the list is holes and before the list is handed out.
// Constant-initialised, so it is valid from static initialisation to exit.
struct MaterialList {
    static core::Array<Material*> list;
    static int holes;
    static core::HashIndex<Material*> byName;

    static void enter(Material* material) {
        material->m_listPosition = list.size();
        list.append(material);
        byName.add(hashName(material->m_name.c_str()), material);
    }

    static void leave(Material* material) {
        byName.remove(hashName(material->m_name.c_str()), material);
        // A material destroyed at exit after the list may find it already emptied.
        if (material->m_listPosition < list.size() && list[material->m_listPosition] == material) {
            list[material->m_listPosition] = nullptr;
            if (2 * ++holes > list.size()) {
                closeHoles();
            }
        }
    }

    static void closeHoles() {
        int kept = 0;
        for (Material* material : list) {
            if (material) {
                material->m_listPosition = kept;
                list[kept++] = material;
            }
        }
        list.resize(kept);
        holes = 0;
    }

    // Returns the oldest material of that name, or null.
    static Material* find(const char* name) {
        Material* oldest = nullptr;
        byName.forEach(hashName(name), [&](Material* material) {
            if (strcmp(material->m_name.c_str(), name) == 0 &&
                (!oldest || material->m_listPosition < oldest->m_listPosition)) {
                oldest = material;
            }
        });
        return oldest;
    }
};

core::Array<Material*> MaterialList::list;
int MaterialList::holes = 0;
core::HashIndex<Material*> MaterialList::byName;

namespace {

// Makes the "default" material before the program starts (through getDefault), so that
// it is in the list from the start.
const bool defaultMaterialMade = Material::getDefault() != nullptr;

} // namespace

const PropertyRow<Material> Material::s_propertyRows[] = {
    textureProperty("DiffuseMap", &Material::m_diffuseMap),
    textureProperty("SpecularMap", &Material::m_specularMap),
    textureProperty("NormalMap", &Material::m_normalMap),
    boolProperty("DoubleSided", &Material::m_doubleSided),
    boolProperty("Lighting", &Material::m_lighting),
    boolProperty("AlphaTest", &Material::m_alphaTest),
    enumProperty("BlendMode", &Material::m_blendMode, "Opaque|Additive|Modulative|Translucent"),
    enumProperty("TextureAddressMode", &Material::m_textureAddressMode, "Wrap|Clamp"),
    floatProperty("Glossiness", &Material::m_glossiness),
    floatProperty("DepthBias", &Material::m_depthBias),
};

Material::Material(const char* name)
    : m_name(name), m_doubleSided(false), m_lighting(true), m_alphaTest(false), m_blendMode(BLEND_MODE_OPAQUE),
      m_textureAddressMode(TEXTURE_ADDRESS_WRAP), m_glossiness(20.0f), m_depthBias(0.0f), m_paramCount(0),
      m_listPosition(-1) {
    MaterialList::enter(this);
}

Material::~Material() {
    MaterialList::leave(this);
}

void Material::setName(const char* name) {
    MaterialList::byName.remove(hashName(m_name.c_str()), this);
    m_name = name;
    MaterialList::byName.add(hashName(m_name.c_str()), this);
}

ShaderParam& Material::findOrAddParam(const char* name) {
    for (int i = 0; i < m_paramCount; ++i) {
        if (strcmp(m_params[i].name.c_str(), name) == 0) {
            return m_params[i];
        }
    }
    if (m_paramCount == MAX_SHADER_PARAMS) {
        throw core::Exception("Too many shader parameters");
    }
    ShaderParam& param = m_params[m_paramCount++];
    param.name = name;
    return param;
}

void Material::setTexture(const char* name, RenderableTexture* texture) {
    ShaderParam& param = findOrAddParam(name);
    param.type = SHADER_PARAM_TEXTURE;
    param.texture = texture;
}

void Material::setFloats(const char* name, int n, const float* values) {
    ShaderParam& param = findOrAddParam(name);
    param.type = n;
    for (int i = 0; i < n; ++i) {
        param.values[i] = values[i];
    }
}

void Material::setParam(const char* name, float value) { setFloats(name, 1, &value); }

void Material::setParam(const char* name, const core::Vec2& value) {
    const float values[2] = {value.x, value.y};
    setFloats(name, 2, values);
}

void Material::setParam(const char* name, const core::Vec3& value) {
    const float values[3] = {value.x, value.y, value.z};
    setFloats(name, 3, values);
}

void Material::setParam(const char* name, const core::Vec4& value) {
    const float values[4] = {value.x, value.y, value.z, value.w};
    setFloats(name, 4, values);
}

void Material::setTextureFilter(const char* name, int filter) { findOrAddParam(name).filter = filter; }

void Material::setTextureAddress(const char* name, int addressMode) { findOrAddParam(name).addressMode = addressMode; }

const ShaderParam& Material::getParam(int i) const {
    CORE_ASSERT(i >= 0 && i < m_paramCount);
    return m_params[i];
}

const ShaderParam* Material::findParam(const char* name) const {
    for (int i = 0; i < m_paramCount; ++i) {
        if (strcmp(m_params[i].name.c_str(), name) == 0) {
            return &m_params[i];
        }
    }
    return nullptr;
}

Material* Material::findMaterialByName(const char* name) {
    return MaterialList::find(name);
}

Material* Material::getMaterialByName(const char* name) {
    Material* material = findMaterialByName(name);
    return material ? material : new Material(name);
}

Material* Material::getDefault() {
    // The process holds one count that it never gives back: a handle destroyed at exit
    // could outlive the reference counts, so the material simply stays.
    static Material* const defaultMaterial = [] {
        Material* material = new Material("default");
        core::addRef(material);
        return material;
    }();
    return defaultMaterial;
}

const core::Array<Material*>& Material::getMaterials() {
    MaterialList::closeHoles();
    return MaterialList::list;
}

const PropertyTable<Material>& Material::getPropertyTable() {
    static const PropertyTable<Material> table = {s_propertyRows,
                                                  static_cast<int>(sizeof s_propertyRows / sizeof s_propertyRows[0])};
    return table;
}

void Material::releaseRenderer(Renderer* renderer) {
    for (Material* material : getMaterials()) {
        dropIfMadeBy(material->m_diffuseMap, renderer);
        dropIfMadeBy(material->m_specularMap, renderer);
        dropIfMadeBy(material->m_normalMap, renderer);
        if (material->m_shader && material->m_shader->getRenderer() == renderer) {
            material->m_shader.release();
        }
        for (int i = 0; i < material->m_paramCount; ++i) {
            dropIfMadeBy(material->m_params[i].texture, renderer);
        }
    }
}

} // namespace engine
