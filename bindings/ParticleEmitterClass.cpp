/*
 * Gives scripts a particle emitter whose settings they can read and write. Templates taking a
 * pointer to member serve the plain fields, while the references, the colour keys and the blend
 * mode have functions of their own. Except for create, each function takes the emitter at index 1
 * and its further arguments from index 2 on. Setters check their arguments before they write, so a
 * refused call leaves the emitter as it was. The method and property lists meet in the class
 * record at the end.
 */
#include "Conversions.h"
#include "EngineClasses.h"
#include "EngineHandles.h"
#include "OptionTables.h"

#include "host/LuaBoundary.h"
#include "host/ScriptNumbers.h"

#include "engine/MeshCDF.h"
#include "engine/ParticleEmitter.h"
#include "engine/RenderableTexture.h"
#include "engine/Skeleton.h"

namespace {

using engine::ParticleEmitter;

// The accessors of the plain fields, one template per kind of value; each property's
// pair is an instance for its field.

template <float ParticleEmitter::*Field> int setFloat(lua_State* L) {
    // The handle is checked before the value, so when both are wrong the error is about argument
    // 1.
    ParticleEmitter* emitter = checkInstance<ParticleEmitter>(L, 1);
    // With Lua's usual double numbers this narrows the value: 0.1 is stored as the nearest float
    // and reads back as about 0.1000000015.
    emitter->*Field = static_cast<float>(luaL_checknumber(L, 2));
    return 0;
}

template <float ParticleEmitter::*Field> int getFloat(lua_State* L) {
    lua_pushnumber(L, checkInstance<ParticleEmitter>(L, 1)->*Field);
    return 1;
}

template <int ParticleEmitter::*Field> int setInteger(lua_State* L) {
    ParticleEmitter* emitter = checkInstance<ParticleEmitter>(L, 1);
    // C++ leaves the conversion of a double outside the range of int undefined, so the value goes
    // through checkInt32 and not a plain cast.
    emitter->*Field = checkInt32(L, 2);
    return 0;
}

template <int ParticleEmitter::*Field> int getInteger(lua_State* L) {
    // A double holds every 32-bit integer exactly, so the number comes back unchanged.
    lua_pushnumber(L, checkInstance<ParticleEmitter>(L, 1)->*Field);
    return 1;
}

template <bool ParticleEmitter::*Field> int setBoolean(lua_State* L) {
    ParticleEmitter* emitter = checkInstance<ParticleEmitter>(L, 1);
    // Uses checkBoolean because lua_toboolean would take anything but nil and false as true, even
    // 0.
    emitter->*Field = checkBoolean(L, 2);
    return 0;
}

template <bool ParticleEmitter::*Field> int getBoolean(lua_State* L) {
    lua_pushboolean(L, checkInstance<ParticleEmitter>(L, 1)->*Field);
    return 1;
}

template <core::Vec2 ParticleEmitter::*Field> int setRange(lua_State* L) {
    ParticleEmitter* emitter = checkInstance<ParticleEmitter>(L, 1);
    // Replaces both ends of the range at once; this accessor has no way to write one end and keep
    // the other.
    emitter->*Field = checkRange(L, 2);
    return 0;
}

template <core::Vec2 ParticleEmitter::*Field> int getRange(lua_State* L) {
    pushRange(L, checkInstance<ParticleEmitter>(L, 1)->*Field);
    return 1;
}

template <core::Vec3 ParticleEmitter::*Field> int setVector(lua_State* L) {
    ParticleEmitter* emitter = checkInstance<ParticleEmitter>(L, 1);
    // The whole vector is read before the assignment, so a bad component cannot leave the field
    // half written.
    emitter->*Field = checkVec3Args(L, 2);
    return 0;
}

template <core::Vec3 ParticleEmitter::*Field> int getVector(lua_State* L) {
    pushVec3(L, checkInstance<ParticleEmitter>(L, 1)->*Field);
    return 1;
}

int particleEmitterCreate(lua_State* L) {
    ParticleEmitter* emitter = nullptr;
    // The constructor runs inside catchAndRaise because a C++ exception must not travel through
    // Lua's own C frames. The pointer is declared outside the lambda so that it outlives it.
    catchAndRaise(L, [&] { emitter = new ParticleEmitter; });
    // The emitter is not null here, since new either gives an object or throws.
    pushCounted(L, emitter);
    return 1;
}

// The counted references (mesh, skeleton, texture) are cleared by nil; a missing
// argument is a type error.
int particleEmitterSetMesh(lua_State* L) {
    ParticleEmitter* emitter = checkInstance<ParticleEmitter>(L, 1);
    // A nil argument becomes a null pointer and goes to setMesh by the same path as a real mesh.
    engine::MeshCDF* mesh = checkInstanceOrNil<engine::MeshCDF>(L, 2);
    catchAndRaise(L, [&] { emitter->setMesh(mesh); });
    return 0;
}

int particleEmitterGetMesh(lua_State* L) {
    // Prefers the handle that already exists for the mesh and makes one only when there is none.
    pushExistingOrNew(L, checkInstance<ParticleEmitter>(L, 1)->getMesh());
    return 1;
}

int particleEmitterSetSkeleton(lua_State* L) {
    ParticleEmitter* emitter = checkInstance<ParticleEmitter>(L, 1);
    engine::Skeleton* skeleton = checkInstanceOrNil<engine::Skeleton>(L, 2);
    catchAndRaise(L, [&] { emitter->setSkeleton(skeleton); });
    return 0;
}

int particleEmitterGetSkeleton(lua_State* L) {
    pushExistingOrNew(L, checkInstance<ParticleEmitter>(L, 1)->getSkeleton());
    return 1;
}

int particleEmitterSetTexture(lua_State* L) {
    ParticleEmitter* emitter = checkInstance<ParticleEmitter>(L, 1);
    engine::RenderableTexture* texture = checkInstanceOrNil<engine::RenderableTexture>(L, 2);
    // The texture has no setter, unlike the mesh and the skeleton: assigning to the counted
    // pointer is what changes the reference.
    catchAndRaise(L, [&] { emitter->texture = texture; });
    return 0;
}

int particleEmitterGetTexture(lua_State* L) {
    // The member is a smart pointer, and the handle functions work on the plain pointer inside it.
    pushExistingOrNew(L, checkInstance<ParticleEmitter>(L, 1)->texture.get());
    return 1;
}

// Returns the colour key index at index 2, which must name one of the four keys.
int checkColorKey(lua_State* L) {
    const int key = checkInt32(L, 2);
    // Keys 0 and 3 pass, while -1 and 4 raise an error about argument 2. The accessors call
    // colorKey only with an index checked here or with the constant 0.
    luaL_argcheck(L, key >= 0 && key <= 3, 2, "color key index must be 0 to 3");
    return key;
}

// Writes one colour key, chosen by the type of argument 2. Three bare components are not a form of
// their own: in setColor(emitter, 1, 0, 0) the 1 is taken as the key, and the colour is read from
// argument 3 on.
int particleEmitterSetColor(lua_State* L) {
    ParticleEmitter* emitter = checkInstance<ParticleEmitter>(L, 1);
    // A key index comes first when argument 2 is a number; otherwise key 0 is meant and
    // the colour is the vec at argument 2.
    if (lua_type(L, 2) == LUA_TNUMBER) {
        // The index moves the colour along by one place, so it starts at argument 3 and not 2.
        const int key = checkColorKey(L);
        emitter->colorKey(key) = checkVec3Args(L, 3);
    } else {
        // Whatever is not of number type lands here, including nil, a missing argument and the
        // string "1", and must then pass as a vec.
        emitter->colorKey(0) = checkVec3(L, 2);
    }
    return 0;
}

int particleEmitterGetColor(lua_State* L) {
    ParticleEmitter* emitter = checkInstance<ParticleEmitter>(L, 1);
    // Without a number at index 2 the first key is read, which matches what setColor writes when
    // it gets no index.
    const int key = lua_type(L, 2) == LUA_TNUMBER ? checkColorKey(L) : 0;
    pushVec3(L, emitter->colorKey(key));
    return 1;
}

int particleEmitterSetBlendMode(lua_State* L) {
    ParticleEmitter* emitter = checkInstance<ParticleEmitter>(L, 1);
    // The table has to be the emitters' own: with BLEND_MODE_OPTIONS a script could pass "Opaque",
    // for which emitters have no mode.
    emitter->blendMode = checkEnum(EMITTER_BLEND_MODE_OPTIONS, 2, L);
    return 0;
}

int particleEmitterGetBlendMode(lua_State* L) {
    // Searches the same table as the setter, so a mode set by name comes back under that name.
    lua_pushstring(L, enumName(EMITTER_BLEND_MODE_OPTIONS, checkInstance<ParticleEmitter>(L, 1)->blendMode));
    return 1;
}

// Each template row is a separate function fixed to its field at compile time, so a setter and its
// getter must name the same member or the property will not read back what was written. The row of
// null pointers ends the list, as luaL_Reg arrays require.
const luaL_Reg particleEmitterMethods[] = {
    {"create", particleEmitterCreate},
    {"setEmissionRate", setFloat<&ParticleEmitter::emissionRate>},
    {"setEmissionTime", setFloat<&ParticleEmitter::emissionTime>},
    {"setMaxParticles", setInteger<&ParticleEmitter::maxParticles>},
    {"setSpawnBurst", setBoolean<&ParticleEmitter::spawnBurst>},
    {"setSprayAngle", setRange<&ParticleEmitter::sprayAngle>},
    {"setBoxMin", setVector<&ParticleEmitter::boxMin>},
    {"setBoxMax", setVector<&ParticleEmitter::boxMax>},
    {"setMesh", particleEmitterSetMesh},
    {"setSkeleton", particleEmitterSetSkeleton},
    {"setVelocity", setRange<&ParticleEmitter::velocity>},
    {"setTexture", particleEmitterSetTexture},
    {"setFrameRate", setFloat<&ParticleEmitter::frameRate>},
    {"setFrameSize", setInteger<&ParticleEmitter::frameSize>},
    {"setFrameCount", setInteger<&ParticleEmitter::frameCount>},
    {"setLifetime", setRange<&ParticleEmitter::lifetime>},
    {"setColor", particleEmitterSetColor},
    {"setColorAnimation", setBoolean<&ParticleEmitter::colorAnimation>},
    {"setOpacity", setFloat<&ParticleEmitter::opacity>},
    {"setFadeIn", setFloat<&ParticleEmitter::fadeIn>},
    {"setFadeOut", setFloat<&ParticleEmitter::fadeOut>},
    {"setSize", setRange<&ParticleEmitter::size>},
    {"setGravity", setVector<&ParticleEmitter::gravity>},
    {"setAirResistance", setFloat<&ParticleEmitter::airResistance>},
    {"setRotationSpeed", setFloat<&ParticleEmitter::rotationSpeed>},
    {"setBlendMode", particleEmitterSetBlendMode},
    {"setObjectSpace", setBoolean<&ParticleEmitter::objectSpace>},
    {"setClampToGroundPlane", setBoolean<&ParticleEmitter::clampToGroundPlane>},
    {"setDepthBias", setFloat<&ParticleEmitter::depthBias>},
    {"getEmissionRate", getFloat<&ParticleEmitter::emissionRate>},
    {"getEmissionTime", getFloat<&ParticleEmitter::emissionTime>},
    {"getMaxParticles", getInteger<&ParticleEmitter::maxParticles>},
    {"getSpawnBurst", getBoolean<&ParticleEmitter::spawnBurst>},
    {"getSprayAngle", getRange<&ParticleEmitter::sprayAngle>},
    {"getBoxMin", getVector<&ParticleEmitter::boxMin>},
    {"getBoxMax", getVector<&ParticleEmitter::boxMax>},
    {"getMesh", particleEmitterGetMesh},
    {"getSkeleton", particleEmitterGetSkeleton},
    {"getVelocity", getRange<&ParticleEmitter::velocity>},
    {"getTexture", particleEmitterGetTexture},
    {"getFrameRate", getFloat<&ParticleEmitter::frameRate>},
    {"getFrameSize", getInteger<&ParticleEmitter::frameSize>},
    {"getFrameCount", getInteger<&ParticleEmitter::frameCount>},
    {"getLifetime", getRange<&ParticleEmitter::lifetime>},
    {"getColor", particleEmitterGetColor},
    {"getColorAnimation", getBoolean<&ParticleEmitter::colorAnimation>},
    {"getOpacity", getFloat<&ParticleEmitter::opacity>},
    {"getFadeIn", getFloat<&ParticleEmitter::fadeIn>},
    {"getFadeOut", getFloat<&ParticleEmitter::fadeOut>},
    {"getSize", getRange<&ParticleEmitter::size>},
    {"getGravity", getVector<&ParticleEmitter::gravity>},
    {"getAirResistance", getFloat<&ParticleEmitter::airResistance>},
    {"getRotationSpeed", getFloat<&ParticleEmitter::rotationSpeed>},
    {"getBlendMode", particleEmitterGetBlendMode},
    {"getObjectSpace", getBoolean<&ParticleEmitter::objectSpace>},
    {"getClampToGroundPlane", getBoolean<&ParticleEmitter::clampToGroundPlane>},
    {"getDepthBias", getFloat<&ParticleEmitter::depthBias>},
    {nullptr, nullptr},
};

// Each name has a matching set and get row above, as "FadeIn" has setFadeIn and getFadeIn; a new
// property needs all three entries. "Color" fits although its functions take an optional key,
// because they fall back to key 0.
const char* const particleEmitterProperties[] = {
    "EmissionRate", "EmissionTime", "MaxParticles", "SpawnBurst", "SprayAngle", "BoxMin", "BoxMax",
    "Mesh", "Skeleton", "Velocity", "Texture", "FrameRate", "FrameSize", "FrameCount",
    "Lifetime", "Color", "ColorAnimation", "Opacity", "FadeIn", "FadeOut", "Size",
    "Gravity", "AirResistance", "RotationSpeed", "BlendMode", "ObjectSpace", "ClampToGroundPlane", "DepthBias",
    nullptr,
};

} // namespace

// The base is the root class and not RenderEntity: an emitter is part of a ParticleSystem, and it
// is the ParticleEntity that belongs to a node.
const ScriptClassDef PARTICLE_EMITTER_CLASS = {"ParticleEmitter", ROOT_CLASS, particleEmitterMethods,
                                               particleEmitterProperties};
