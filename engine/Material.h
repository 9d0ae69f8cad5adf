#pragma once

#include "BlendMode.h"
#include "PropertyTable.h"
#include "RenderableShader.h"
#include "RenderableTexture.h"

#include "core/src/Array.h"
#include "core/src/Ref.h"
#include "core/src/String.h"
#include "core/src/Vec2.h"
#include "core/src/Vec3.h"
#include "core/src/Vec4.h"

namespace engine {

class Renderer;

// How texture coordinates outside 0..1 are treated.
enum TextureAddressMode {
    TEXTURE_ADDRESS_WRAP = 0,
    TEXTURE_ADDRESS_CLAMP = 1,
};

// How a texture parameter is sampled.
enum TextureFilter {
    TEXTURE_FILTER_NEAREST = 0,
    TEXTURE_FILTER_LINEAR = 1,
    TEXTURE_FILTER_NEAREST_MIP_NEAREST = 2,
    TEXTURE_FILTER_LINEAR_MIP_NEAREST = 3,
    TEXTURE_FILTER_LINEAR_MIP_LINEAR = 4,
    TEXTURE_FILTER_ANISOTROPIC = 5,
};

// The types of a shader parameter: a texture, or a vector of 1 to 4 floats.
enum ShaderParamType {
    SHADER_PARAM_TEXTURE = 0,
    SHADER_PARAM_FLOAT1 = 1,
    SHADER_PARAM_FLOAT2 = 2,
    SHADER_PARAM_FLOAT3 = 3,
    SHADER_PARAM_FLOAT4 = 4,
};

// A named value that a custom shader reads: a texture with its sampling, or floats.
struct ShaderParam {
    core::String name;
    int type = SHADER_PARAM_TEXTURE;
    core::Ref<RenderableTexture> texture;
    int filter = TEXTURE_FILTER_LINEAR_MIP_NEAREST;
    int addressMode = TEXTURE_ADDRESS_WRAP;
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// How a mesh segment is drawn: three texture maps, a surface shader (null: the back
// end's standard one), switches, blend and address modes, glossiness, a depth bias and
// up to 16 named shader parameters. Shared through counted handles by meshes,
// entities, libraries and scripts; every material is in one process-wide list, found by
// name through a hash index (readers look up a material per mesh segment). The
// "default" material exists for the whole process.
class Material {
public:
    static constexpr int MAX_SHADER_PARAMS = 16;

    // Makes a material with the defaults and appends it to the material list.
    explicit Material(const char* name);
    // Leaves the material list and releases the parameters' textures, the shader and the maps.
    ~Material();
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    // Returns the name.
    const core::String& getName() const { return m_name; }
    // Replaces the name.
    void setName(const char* name);

    // Return and set the texture maps (null for none).
    RenderableTexture* getDiffuseMap() const { return m_diffuseMap.get(); }
    void setDiffuseMap(RenderableTexture* texture) { m_diffuseMap = texture; }
    RenderableTexture* getSpecularMap() const { return m_specularMap.get(); }
    void setSpecularMap(RenderableTexture* texture) { m_specularMap = texture; }
    RenderableTexture* getNormalMap() const { return m_normalMap.get(); }
    void setNormalMap(RenderableTexture* texture) { m_normalMap = texture; }
    // Returns and sets the surface shader (null for the back end's standard one).
    RenderableShader* getShader() const { return m_shader.get(); }
    void setShader(RenderableShader* shader) { m_shader = shader; }

    // Return and set the switches.
    bool getDoubleSided() const { return m_doubleSided; }
    void setDoubleSided(bool on) { m_doubleSided = on; }
    bool getLighting() const { return m_lighting; }
    void setLighting(bool on) { m_lighting = on; }
    bool getAlphaTest() const { return m_alphaTest; }
    void setAlphaTest(bool on) { m_alphaTest = on; }
    // Return and set the blend mode (a BlendMode) and the address mode of the maps (a
    // TextureAddressMode).
    int getBlendMode() const { return m_blendMode; }
    void setBlendMode(int mode) { m_blendMode = mode; }
    int getTextureAddressMode() const { return m_textureAddressMode; }
    void setTextureAddressMode(int mode) { m_textureAddressMode = mode; }
    // Return and set the glossiness and the depth bias.
    float getGlossiness() const { return m_glossiness; }
    void setGlossiness(float glossiness) { m_glossiness = glossiness; }
    float getDepthBias() const { return m_depthBias; }
    void setDepthBias(float bias) { m_depthBias = bias; }

    // Each of these finds the shader parameter of that name (exact comparison) or adds
    // it; adding a 17th throws core::Exception "Too many shader parameters" and leaves
    // the material unchanged.
    // Makes the parameter a texture parameter with the texture (null allowed).
    void setTexture(const char* name, RenderableTexture* texture);
    // Make the parameter a vector of 1, 2, 3 or 4 floats, copied in order; a texture
    // it held stays set.
    void setParam(const char* name, float value);
    void setParam(const char* name, const core::Vec2& value);
    void setParam(const char* name, const core::Vec3& value);
    void setParam(const char* name, const core::Vec4& value);
    // Sets only the parameter's filter (a TextureFilter).
    void setTextureFilter(const char* name, int filter);
    // Sets only the parameter's address mode (a TextureAddressMode).
    void setTextureAddress(const char* name, int addressMode);
    // Returns the number of shader parameters.
    int getParamCount() const { return m_paramCount; }
    // Returns parameter i, which must lie in 0..count-1.
    const ShaderParam& getParam(int i) const;
    // Returns the parameter of that name, or null.
    const ShaderParam* findParam(const char* name) const;

    // Returns the first material of the list with that name (exact comparison), or null.
    static Material* findMaterialByName(const char* name);
    // Returns findMaterialByName, or a new material of that name.
    static Material* getMaterialByName(const char* name);
    // Returns the "default" material, which lives for the whole process.
    static Material* getDefault();
    // Returns every material, oldest first.
    static const core::Array<Material*>& getMaterials();
    // Returns the table through which material libraries set materials.
    static const PropertyTable<Material>& getPropertyTable();
    // Makes every material let go of the textures and shaders that a renderer which is
    // being destroyed made, so that none outlives its device or is found next run.
    static void releaseRenderer(Renderer* renderer);

private:
    friend struct MaterialList;

    // Returns the parameter of that name, adding it when there is room; throws otherwise.
    ShaderParam& findOrAddParam(const char* name);
    // Sets a float parameter of n values.
    void setFloats(const char* name, int n, const float* values);

    static const PropertyRow<Material> s_propertyRows[];

    core::String m_name;
    core::Ref<RenderableTexture> m_diffuseMap;
    core::Ref<RenderableTexture> m_specularMap;
    core::Ref<RenderableTexture> m_normalMap;
    core::Ref<RenderableShader> m_shader;
    bool m_doubleSided;
    bool m_lighting;
    bool m_alphaTest;
    int m_blendMode;
    int m_textureAddressMode;
    float m_glossiness;
    float m_depthBias;
    ShaderParam m_params[MAX_SHADER_PARAMS];
    int m_paramCount;
    int m_listPosition;  // in the material list, which keeps creation order
};

} // namespace engine
