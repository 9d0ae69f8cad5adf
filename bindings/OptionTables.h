#pragma once

#include "host/LuaObject.h"

// The option tables through which enumerations cross between scripts and the engine:
// {name, value} pairs in a fixed order, each ending with a null name. Scripts name a
// value by its string (checkEnum); getters give back the name (enumName), "???" for a
// value without one.

// "d3d9", "gles2", "opengl".
extern const EnumEntry RENDER_ENGINE_OPTIONS[];
// "physx", "null".
extern const EnumEntry PHYSICS_ENGINE_OPTIONS[];
// "fmod", "openal", "xaudio2", "null".
extern const EnumEntry AUDIO_ENGINE_OPTIONS[];
// "gles2".
extern const EnumEntry ASSET_PIPELINE_TARGET_OPTIONS[];
// "ambient", "directional", "point", "spot".
extern const EnumEntry LIGHT_TYPE_OPTIONS[];
// "points", "lines", "triangles", "quads" (mesh segments).
extern const EnumEntry SEGMENT_PRIMITIVE_OPTIONS[];
// "Translucent", "Additive" (particle emitters).
extern const EnumEntry EMITTER_BLEND_MODE_OPTIONS[];
// "Opaque", "Additive", "Modulative", "Translucent" (materials and immediate mode).
extern const EnumEntry BLEND_MODE_OPTIONS[];
// "Nearest" to "Anisotropic".
extern const EnumEntry TEXTURE_FILTER_OPTIONS[];
// "Wrap", "Clamp".
extern const EnumEntry TEXTURE_ADDRESS_MODE_OPTIONS[];
// "stroke".
extern const EnumEntry FONT_FLAG_OPTIONS[];
// "Model", "Animation", "Texture".
extern const EnumEntry ASSET_TYPE_OPTIONS[];
// "points", "lines", "lines_antialiased", "triangles", "quads" (immediate-mode shapes).
extern const EnumEntry SHAPE_PRIMITIVE_OPTIONS[];
// "DisableCollision" to "FreezeRotZ" (rigid-body flags, one bit each).
extern const EnumEntry BODY_FLAG_OPTIONS[];
