/*
 * Lets Lua scripts create lights, set and read their colour, range, spot and shadow settings, and
 * render a static shadow map. Plain float and boolean fields are bound straight from the method
 * table through accessor templates; the functions written out here handle colours, textures, the
 * shadow map size and the rendering. Apart from create, they take the light as argument 1. A
 * rendered map is returned to the script as a texture handle, the same kind of object that
 * setStaticShadowMap accepts.
 */
#include "Accessors.h"
#include "Conversions.h"
#include "EngineClasses.h"
#include "EngineHandles.h"
#include "OptionTables.h"

#include "host/LuaBoundary.h"
#include "host/ScriptNumbers.h"

#include "engine/LightEntity.h"
#include "engine/RenderableTexture.h"

namespace {

using engine::LightEntity;

// The largest static shadow map a renderer draws, in pixels per side.
const int64_t MAX_SHADOW_MAP_SIZE = 2048;

int lightEntityCreate(lua_State* L) {
    const int type = checkEnum(LIGHT_TYPE_OPTIONS, 1, L);
    LightEntity* light = nullptr;
    // The constructor may throw, so it runs inside the catch, and the pointer lives outside it to
    // be pushed afterwards.
    catchAndRaise(L, [&] { light = new LightEntity(type); });
    pushCounted(L, light);
    return 1;
}

int lightEntitySetLightColor(lua_State* L) {
    LightEntity* light = checkInstance<LightEntity>(L, 1);
    light->setColor(checkVec3Args(L, 2));
    return 0;
}

int lightEntitySetShadowMapSize(lua_State* L) {
    LightEntity* light = checkInstance<LightEntity>(L, 1);
    light->setShadowMapSize(checkInt32(L, 2));
    return 0;
}

int lightEntitySetStaticShadowMap(lua_State* L) {
    LightEntity* light = checkInstance<LightEntity>(L, 1);
    // An explicit nil is accepted and reaches the light as a null texture.
    engine::RenderableTexture* texture = checkInstanceOrNil<engine::RenderableTexture>(L, 2);
    catchAndRaise(L, [&] { light->setStaticShadowMap(texture); });
    return 0;
}

int lightEntityGetLightColor(lua_State* L) {
    // The colour is returned as one vector value, not as three numbers.
    pushVec3(L, checkInstance<LightEntity>(L, 1)->getColor());
    return 1;
}

int lightEntityGetShadowMapSize(lua_State* L) {
    lua_pushinteger(L, checkInstance<LightEntity>(L, 1)->getShadowMapSize());
    return 1;
}

int lightEntityGetStaticShadowMap(lua_State* L) {
    // The light already refers to this texture and Lua may hold a handle to it, so it is not
    // pushed with pushCounted as a newly made object is.
    pushExistingOrNew(L, checkInstance<LightEntity>(L, 1)->getStaticShadowMap());
    return 1;
}

int lightEntityRenderStaticShadowMap(lua_State* L) {
    LightEntity* light = checkInstance<LightEntity>(L, 1);
    // Kept in 64 bits until the range test: 4294968320 (2^32 + 1024) cut down to 32 bits would
    // look like 1024.
    const int64_t size = checkClampedInteger(L, 2);
    const float angle = static_cast<float>(luaL_checknumber(L, 3));
    const int extra = checkInt32(L, 4);
    // Tested before any narrowing, so that no wider value passes as a small one.
    if (size < 1 || size > MAX_SHADOW_MAP_SIZE || (size & (size - 1)) != 0) {
        // The sizes that pass are the powers of two from 1 to 2048. For 1024, 1024 & 1023 is 0;
        // for 1000, 1000 & 999 is 992, so it is refused. Zero needs the separate lower bound,
        // because 0 & -1 is also 0.
        return luaL_error(L, "invalid shadow map size");
    }
    checkUsableRenderer(L);
    engine::RenderableTexture* map = nullptr;
    // The cast loses nothing, since size is at most 2048 here.
    catchAndRaise(L, [&] { map = light->renderStaticShadowMap(static_cast<int>(size), angle, extra); });
    // No map without an exception is not an error: the script gets nil and has to test for it.
    if (!map) {
        lua_pushnil(L);
        return 1;
    }
    pushCounted(L, map);
    return 1;
}

const luaL_Reg lightEntityMethods[] = {
    {"create", lightEntityCreate},
    {"setLightColor", lightEntitySetLightColor},
    {"setLightRange", setFloatField<LightEntity, &LightEntity::setLightRange>},
    {"setSpotAngle", setFloatField<LightEntity, &LightEntity::setSpotAngle>},
    {"setSpotSharpness", setFloatField<LightEntity, &LightEntity::setSpotSharpness>},
    {"setCastShadow", setBooleanField<LightEntity, &LightEntity::setCastShadow>},
    {"setMaxShadowDistance", setFloatField<LightEntity, &LightEntity::setMaxShadowDistance>},
    {"setShadowMapSize", lightEntitySetShadowMapSize},
    {"setStaticShadowMap", lightEntitySetStaticShadowMap},
    {"setPrimaryLight", setBooleanField<LightEntity, &LightEntity::setPrimaryLight>},
    {"getLightColor", lightEntityGetLightColor},
    {"getLightRange", getFloatField<LightEntity, &LightEntity::getLightRange>},
    {"getSpotAngle", getFloatField<LightEntity, &LightEntity::getSpotAngle>},
    {"getSpotSharpness", getFloatField<LightEntity, &LightEntity::getSpotSharpness>},
    {"getMaxShadowDistance", getFloatField<LightEntity, &LightEntity::getMaxShadowDistance>},
    {"getCastShadow", getBooleanField<LightEntity, &LightEntity::getCastShadow>},
    {"getPrimaryLight", getBooleanField<LightEntity, &LightEntity::getPrimaryLight>},
    {"getShadowMapSize", lightEntityGetShadowMapSize},
    {"getStaticShadowMap", lightEntityGetStaticShadowMap},
    {"renderStaticShadowMap", lightEntityRenderStaticShadowMap},
    {nullptr, nullptr},
};

// Each name here has both a set and a get method in the table above, as SpotAngle has setSpotAngle
// and getSpotAngle. The static shadow map is reached through its methods alone. The null entry
// ends the list.
const char* const lightEntityProperties[] = {"LightColor",        "LightRange",    "SpotAngle",    "SpotSharpness",
                                             "CastShadow",        "MaxShadowDistance", "ShadowMapSize", "PrimaryLight",
                                             nullptr};

} // namespace

// The parent is given by its script name, unlike the classes that sit directly under ROOT_CLASS.
const ScriptClassDef LIGHT_ENTITY_CLASS = {"LightEntity", "RenderEntity", lightEntityMethods, lightEntityProperties};
