/*
 * Pairs the strings that scripts use with the engine's enumeration numbers, so that bindings can
 * go from either to the other. The tables are constant data, each closed by a row with a null
 * name. The 0 beside that null marks nothing, since 0 is also a real value, as for "points" in
 * SHAPE_PRIMITIVE_OPTIONS. OptionTables.h must be included here: a const array at namespace scope
 * is private to its file unless an extern declaration comes first.
 */
#include "OptionTables.h"

#include "engine/AssetProcessor.h"
#include "engine/AudioEngine.h"
#include "engine/EngineSystems.h"
#include "engine/LightEntity.h"
#include "engine/Material.h"
#include "engine/MeshSegment.h"
#include "engine/ParticleEmitter.h"
#include "engine/PhysicsEngine.h"
#include "engine/Renderer.h"
#include "engine/RigidBody.h"

// The strings are what scripts pass, so renaming one breaks them; the engine may renumber its
// constants freely.
const EnumEntry RENDER_ENGINE_OPTIONS[] = {
    {"d3d9", engine::RENDER_ENGINE_D3D9},
    {"gles2", engine::RENDER_ENGINE_GLES2},
    {"opengl", engine::RENDER_ENGINE_OPENGL},
    {nullptr, 0},
};

// "null" is an ordinary string that selects PHYSICS_ENGINE_NULL; only the nullptr row ends the
// table.
const EnumEntry PHYSICS_ENGINE_OPTIONS[] = {
    {"physx", engine::PHYSICS_ENGINE_PHYSX},
    {"null", engine::PHYSICS_ENGINE_NULL},
    {nullptr, 0},
};

const EnumEntry AUDIO_ENGINE_OPTIONS[] = {
    {"fmod", engine::AUDIO_ENGINE_FMOD},
    {"openal", engine::AUDIO_ENGINE_OPENAL},
    {"xaudio2", engine::AUDIO_ENGINE_XAUDIO2},
    {"null", engine::AUDIO_ENGINE_NULL},
    {nullptr, 0},
};

// A single target: "opengl" and "d3d9", which RENDER_ENGINE_OPTIONS has, find no row here.
const EnumEntry ASSET_PIPELINE_TARGET_OPTIONS[] = {
    {"gles2", engine::ASSET_PIPELINE_GLES2},
    {nullptr, 0},
};

const EnumEntry LIGHT_TYPE_OPTIONS[] = {
    {"ambient", engine::LIGHT_AMBIENT},
    {"directional", engine::LIGHT_DIRECTIONAL},
    {"point", engine::LIGHT_POINT},
    {"spot", engine::LIGHT_SPOT},
    {nullptr, 0},
};

// Has no "lines_antialiased" row; that one belongs to SHAPE_PRIMITIVE_OPTIONS.
const EnumEntry SEGMENT_PRIMITIVE_OPTIONS[] = {
    {"points", engine::PRIMITIVE_POINTS},
    {"lines", engine::PRIMITIVE_LINES},
    {"triangles", engine::PRIMITIVE_TRIANGLES},
    {"quads", engine::PRIMITIVE_QUADS},
    {nullptr, 0},
};

// The particle emitters' own two modes (not the materials' numbers).
const EnumEntry EMITTER_BLEND_MODE_OPTIONS[] = {
    {"Translucent", engine::PARTICLE_BLEND_TRANSLUCENT},
    {"Additive", engine::PARTICLE_BLEND_ADDITIVE},
    {nullptr, 0},
};

// Shares "Additive" and "Translucent" with the emitters' table but maps them to other constants,
// so a value must be written and read through the same table.
const EnumEntry BLEND_MODE_OPTIONS[] = {
    {"Opaque", engine::BLEND_MODE_OPAQUE},
    {"Additive", engine::BLEND_MODE_ADDITIVE},
    {"Modulative", engine::BLEND_MODE_MODULATIVE},
    {"Translucent", engine::BLEND_MODE_TRANSLUCENT},
    {nullptr, 0},
};

const EnumEntry TEXTURE_FILTER_OPTIONS[] = {
    {"Nearest", engine::TEXTURE_FILTER_NEAREST},
    {"Linear", engine::TEXTURE_FILTER_LINEAR},
    {"Nearest_MipNearest", engine::TEXTURE_FILTER_NEAREST_MIP_NEAREST},
    {"Linear_MipNearest", engine::TEXTURE_FILTER_LINEAR_MIP_NEAREST},
    {"Linear_MipLinear", engine::TEXTURE_FILTER_LINEAR_MIP_LINEAR},
    {"Anisotropic", engine::TEXTURE_FILTER_ANISOTROPIC},
    {nullptr, 0},
};

const EnumEntry TEXTURE_ADDRESS_MODE_OPTIONS[] = {
    {"Wrap", engine::TEXTURE_ADDRESS_WRAP},
    {"Clamp", engine::TEXTURE_ADDRESS_CLAMP},
    {nullptr, 0},
};

// The 1 is a plain number, not an engine constant, so the compiler will not notice if the two come
// apart.
const EnumEntry FONT_FLAG_OPTIONS[] = {
    {"stroke", 1},
    {nullptr, 0},
};

const EnumEntry ASSET_TYPE_OPTIONS[] = {
    {"Model", engine::AssetProcessor::ASSET_MODEL},
    {"Animation", engine::AssetProcessor::ASSET_ANIMATION},
    {"Texture", engine::AssetProcessor::ASSET_TEXTURE},
    {nullptr, 0},
};

// Immediate mode numbers its shapes apart from mesh segments: "lines_antialiased" is 2.
const EnumEntry SHAPE_PRIMITIVE_OPTIONS[] = {
    {"points", 0},
    {"lines", 1},
    {"lines_antialiased", 2},
    {"triangles", 3},
    {"quads", 4},
    {nullptr, 0},
};

// With one bit to a row, flags combine by OR, for example the three FreezeRot rows to stop all
// turning. A mask of two or more bits equals no single row, so it has to be tested bit by bit, not
// looked up by name.
const EnumEntry BODY_FLAG_OPTIONS[] = {
    {"DisableCollision", engine::RigidBody::BODY_FLAG_DISABLE_COLLISION},
    {"DisableGravity", engine::RigidBody::BODY_FLAG_DISABLE_GRAVITY},
    {"FreezePosX", engine::RigidBody::BODY_FLAG_FREEZE_POSITION_X},
    {"FreezePosY", engine::RigidBody::BODY_FLAG_FREEZE_POSITION_Y},
    {"FreezePosZ", engine::RigidBody::BODY_FLAG_FREEZE_POSITION_Z},
    {"FreezeRotX", engine::RigidBody::BODY_FLAG_FREEZE_ROTATION_X},
    {"FreezeRotY", engine::RigidBody::BODY_FLAG_FREEZE_ROTATION_Y},
    {"FreezeRotZ", engine::RigidBody::BODY_FLAG_FREEZE_ROTATION_Z},
    {nullptr, 0},
};
