/*
 * Lets Lua scripts create, look up and configure materials, and make one current on the renderer.
 * Most fields go through templates that take the engine's setter or getter as a template argument,
 * so the method table decides which field a script name reaches. Functions written out in full
 * handle names, shaders and named shader parameters, where the type or dimension of the value
 * picks the engine overload. The setters written here read all their arguments before they change
 * the material, so a bad argument leaves it as it was.
 */
#include "Accessors.h"
#include "Conversions.h"
#include "EngineClasses.h"
#include "EngineHandles.h"
#include "OptionTables.h"

#include "host/LuaBoundary.h"
#include "host/ScriptNumbers.h"

#include "engine/Graphics.h"
#include "engine/Material.h"
#include "engine/RenderableShader.h"
#include "engine/RenderableTexture.h"

namespace {

using engine::Material;
using engine::RenderableTexture;

// The type error of Material.setTexture, whose texture may also be a render buffer.
const char TEXTURE_OR_BUFFER[] = "RenderableTexture or RenderBuffer";

// Setting a counted reference takes a count, which may allocate: each setter catches.
template <void (Material::*Set)(RenderableTexture*)> int setMap(lua_State* L) {
    Material* material = checkInstance<Material>(L, 1);
    RenderableTexture* texture = checkInstanceOrNil<RenderableTexture>(L, 2);
    // Set is fixed at compile time by the method table. A nil argument arrives here as a null
    // texture, so setDiffuseMap(nil) passes no texture to the engine.
    catchAndRaise(L, [&] { (material->*Set)(texture); });
    return 0;
}

// The material already refers to the texture, and Lua may hold a handle to it, hence
// pushExistingOrNew and not pushCounted.
template <RenderableTexture* (Material::*Get)() const> int getMap(lua_State* L) {
    pushExistingOrNew(L, (checkInstance<Material>(L, 1)->*Get)());
    return 1;
}

// An enumerated field through its option table.
template <const EnumEntry* Options, void (Material::*Set)(int)> int setOption(lua_State* L) {
    // Read in a statement of its own so that a wrong handle is reported before a wrong option
    // name; within a single call expression, that order is guaranteed only from C++17 on.
    Material* material = checkInstance<Material>(L, 1);
    (material->*Set)(checkEnum(Options, 2, L));
    return 0;
}

// Goes through the same kind of table as setOption, in the other direction. The method table gives
// both the same Options for a field, so a name read from one material can be set on another.
template <const EnumEntry* Options, int (Material::*Get)() const> int getOption(lua_State* L) {
    lua_pushstring(L, enumName(Options, (checkInstance<Material>(L, 1)->*Get)()));
    return 1;
}

int materialCreate(lua_State* L) {
    // The pointer belongs to the Lua string at index 1 and stays good while that argument is on
    // the stack, which covers the constructor call below.
    const char* name = luaL_checkstring(L, 1);
    Material* material = nullptr;
    catchAndRaise(L, [&] { material = new Material(name); });
    pushCounted(L, material);
    return 1;
}

int materialSetName(lua_State* L) {
    Material* material = checkInstance<Material>(L, 1);
    const char* name = luaL_checkstring(L, 2);
    catchAndRaise(L, [&] { material->setName(name); });
    return 0;
}

int materialSetShader(lua_State* L) {
    Material* material = checkInstance<Material>(L, 1);
    // An explicit nil is accepted and passes a null shader to the material.
    engine::RenderableShader* shader = checkInstanceOrNil<engine::RenderableShader>(L, 2);
    catchAndRaise(L, [&] { material->setShader(shader); });
    return 0;
}

// The shader-parameter setters below find or add the named parameter, which throws
// "Too many shader parameters" past the sixteenth: each catches.

int materialSetTexture(lua_State* L) {
    Material* material = checkInstance<Material>(L, 1);
    const char* name = luaL_checkstring(L, 2);
    RenderableTexture* texture = nullptr;
    // Only an explicit nil counts. A left-out third argument has the type none, not nil, so it
    // goes on to the handle test below.
    if (!lua_isnil(L, 3)) {
        // toObject reports a mismatch by returning null, which lets this function raise an error
        // naming both accepted types.
        texture = toObject<RenderableTexture>(L, 3);
        if (!texture) {
            return luaL_typerror(L, 3, TEXTURE_OR_BUFFER);
        }
    }
    catchAndRaise(L, [&] { material->setTexture(name, texture); });
    return 0;
}

int materialSetTextureFilter(lua_State* L) {
    Material* material = checkInstance<Material>(L, 1);
    const char* name = luaL_checkstring(L, 2);
    const int filter = checkEnum(TEXTURE_FILTER_OPTIONS, 3, L);
    catchAndRaise(L, [&] { material->setTextureFilter(name, filter); });
    return 0;
}

int materialSetTextureAddress(lua_State* L) {
    Material* material = checkInstance<Material>(L, 1);
    const char* name = luaL_checkstring(L, 2);
    // This mode belongs to one named texture parameter; setTextureAddressMode takes no parameter
    // name and sets the material's own field.
    const int mode = checkEnum(TEXTURE_ADDRESS_MODE_OPTIONS, 3, L);
    catchAndRaise(L, [&] { material->setTextureAddress(name, mode); });
    return 0;
}

int materialSetParam(lua_State* L) {
    Material* material = checkInstance<Material>(L, 1);
    const char* name = luaL_checkstring(L, 2);
    // lua_isnumber also accepts strings that convert to a number, so "0.5" is set as 0.5. In this
    // branch argument 4 is not read.
    if (lua_isnumber(L, 3)) {
        const float value = static_cast<float>(lua_tonumber(L, 3));
        catchAndRaise(L, [&] { material->setParam(name, value); });
        return 0;
    }
    // For other values the script must say how many components it means. With dimension 3,
    // argument 3 is read by checkVec3 and the Vec3 overload of setParam is chosen. The switch
    // works on the 64-bit value, so 2^32 + 3 is refused and not taken for 3.
    const int64_t dimension = checkClampedInteger(L, 4);
    switch (dimension) {
    // One component ends in the same float overload as the plain number above.
    case 1: {
        const float value = checkVec1(L, 3);
        catchAndRaise(L, [&] { material->setParam(name, value); });
        break;
    }
    case 2: {
        const core::Vec2 value = checkVec2(L, 3);
        catchAndRaise(L, [&] { material->setParam(name, value); });
        break;
    }
    case 3: {
        const core::Vec3 value = checkVec3(L, 3);
        catchAndRaise(L, [&] { material->setParam(name, value); });
        break;
    }
    case 4: {
        const core::Vec4 value = checkVec4(L, 3);
        catchAndRaise(L, [&] { material->setParam(name, value); });
        break;
    }
    default:
        return luaL_argerror(L, 4, "invalid dimension");
    }
    return 0;
}

int materialGetName(lua_State* L) {
    pushString(L, checkInstance<Material>(L, 1)->getName());
    return 1;
}

int materialGetShader(lua_State* L) {
    pushExistingOrNew(L, checkInstance<Material>(L, 1)->getShader());
    return 1;
}

int materialFindMaterialByName(lua_State* L) {
    // A static lookup: argument 1 is the name, not a material handle.
    pushExistingOrNew(L, Material::findMaterialByName(luaL_checkstring(L, 1)));
    return 1;
}

int materialGetMaterialByName(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    Material* material = nullptr;
    catchAndRaise(L, [&] { material = Material::getMaterialByName(name); });
    // A lookup can give a material that Lua already holds, so it is not pushed as a newly made
    // object the way materialCreate does.
    pushExistingOrNew(L, material);
    return 1;
}

int materialActivate(lua_State* L) {
    Material* material = checkInstance<Material>(L, 1);
    engine::Graphics* graphics = checkGraphics(L);
    // Acts on the Graphics object that checkGraphics returns, as the functions of the Graphics
    // class do.
    catchAndRaise(L, [&] { graphics->setMaterial(material); });
    return 0;
}

// The script name and the member pointer beside it are matched by hand. Two setters of the same
// signature can be swapped without a compile error, for example setDiffuseMap bound to
// &Material::setNormalMap, so check both halves of an entry when adding one.
const luaL_Reg materialMethods[] = {
    {"create", materialCreate},
    {"setName", materialSetName},
    {"setDiffuseMap", setMap<&Material::setDiffuseMap>},
    {"setSpecularMap", setMap<&Material::setSpecularMap>},
    {"setNormalMap", setMap<&Material::setNormalMap>},
    {"setShader", materialSetShader},
    {"setDoubleSided", setBooleanField<Material, &Material::setDoubleSided>},
    {"setLighting", setBooleanField<Material, &Material::setLighting>},
    {"setAlphaTest", setBooleanField<Material, &Material::setAlphaTest>},
    {"setBlendMode", setOption<BLEND_MODE_OPTIONS, &Material::setBlendMode>},
    {"setTextureAddressMode", setOption<TEXTURE_ADDRESS_MODE_OPTIONS, &Material::setTextureAddressMode>},
    {"setGlossiness", setFloatField<Material, &Material::setGlossiness>},
    {"setDepthBias", setFloatField<Material, &Material::setDepthBias>},
    {"setTexture", materialSetTexture},
    {"setTextureFilter", materialSetTextureFilter},
    {"setTextureAddress", materialSetTextureAddress},
    {"setParam", materialSetParam},
    {"getName", materialGetName},
    {"getDiffuseMap", getMap<&Material::getDiffuseMap>},
    {"getSpecularMap", getMap<&Material::getSpecularMap>},
    {"getNormalMap", getMap<&Material::getNormalMap>},
    {"getShader", materialGetShader},
    {"getDoubleSided", getBooleanField<Material, &Material::getDoubleSided>},
    {"getLighting", getBooleanField<Material, &Material::getLighting>},
    {"getAlphaTest", getBooleanField<Material, &Material::getAlphaTest>},
    {"getBlendMode", getOption<BLEND_MODE_OPTIONS, &Material::getBlendMode>},
    {"getTextureAddressMode", getOption<TEXTURE_ADDRESS_MODE_OPTIONS, &Material::getTextureAddressMode>},
    {"getGlossiness", getFloatField<Material, &Material::getGlossiness>},
    {"getDepthBias", getFloatField<Material, &Material::getDepthBias>},
    {"findMaterialByName", materialFindMaterialByName},
    {"getMaterialByName", materialGetMaterialByName},
    {"activate", materialActivate},
    {nullptr, nullptr},
};

// Each name here has a matching set and get method above. The named shader parameters (setTexture,
// setTextureFilter, setTextureAddress, setParam) have no getters and are not listed. The null
// entry ends the list.
const char* const materialProperties[] = {"Name",      "DiffuseMap", "SpecularMap",        "NormalMap",
                                          "Shader",    "DoubleSided", "Lighting",          "AlphaTest",
                                          "BlendMode", "TextureAddressMode", "Glossiness", "DepthBias",
                                          nullptr};

} // namespace

const ScriptClassDef MATERIAL_CLASS = {"Material", ROOT_CLASS, materialMethods, materialProperties};
