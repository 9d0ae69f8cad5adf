#pragma once

#include "host/LuaObject.h"

#include <lua.hpp>

// The engine's script classes. Each class is declared once, in its own file, by one
// record; the registrar walks the list of records in a fixed order, so that a base is
// registered before the classes derived from it.

// The registry name of the root class, as a constant the class records can hold (the
// object model's ROOT_CLASS_KEY).
constexpr const char* ROOT_CLASS = "zorva.root_class";

// One script class: its name (also its global and registry name), the registry name of
// its base, its own methods and its own property names (each list ends with a null
// name; either may be null for none). A property P is read through getP and written
// through setP, both among the class's methods; the properties named in readOnly (a
// list like the others, or null) have getP alone, and writing them raises. cleanup and
// owner, when given, say what goes with the class's objects (registerClass).
struct ScriptClassDef {
    const char* name;
    const char* base;
    const luaL_Reg* methods;
    const char* const* properties;
    const char* const* readOnly = nullptr;
    ReleaseCleanup cleanup = nullptr;
    PartOwner owner = nullptr;
};

// The classes, in registration order.
extern const ScriptClassDef* const ENGINE_CLASSES[];
// The number of classes in ENGINE_CLASSES.
extern const int ENGINE_CLASS_COUNT;

// Registers every engine class in the Lua state, in the order of ENGINE_CLASSES
// (registerScriptClasses); the object model must be registered already.
void registerEngineClasses(lua_State* L);
// Registers count classes in order with registerClass. Raises "class %s: property %s
// has no accessor %s" for a property without its getter, or without its setter unless
// it is read-only, among the class's methods, so that a misspelt name cannot hide.
// Stack: unchanged.
void registerScriptClasses(lua_State* L, const ScriptClassDef* const* classes, int count);

// The records of the classes, one in each class's file.
extern const ScriptClassDef ENGINE_SYSTEMS_CLASS;
extern const ScriptClassDef RENDERER_CLASS;
extern const ScriptClassDef SCENE_CLASS;
extern const ScriptClassDef NODE_CLASS;
extern const ScriptClassDef CAMERA_CLASS;
extern const ScriptClassDef CAMERA_CONTROLS_CLASS;
extern const ScriptClassDef MESH_CLASS;
extern const ScriptClassDef RENDERABLE_MESH_CLASS;
extern const ScriptClassDef RENDERABLE_TEXTURE_CLASS;
extern const ScriptClassDef RENDERABLE_SHADER_CLASS;
extern const ScriptClassDef RENDER_BUFFER_CLASS;
extern const ScriptClassDef RENDER_WINDOW_CLASS;
extern const ScriptClassDef RENDER_ENTITY_CLASS;
extern const ScriptClassDef MESH_ENTITY_CLASS;
extern const ScriptClassDef SKELETON_CLASS;
extern const ScriptClassDef LIGHT_ENTITY_CLASS;
extern const ScriptClassDef PARTICLE_ENTITY_CLASS;
extern const ScriptClassDef PARTICLE_SYSTEM_CLASS;
extern const ScriptClassDef PARTICLE_EMITTER_CLASS;
extern const ScriptClassDef MESH_CDF_CLASS;
extern const ScriptClassDef MODEL_CLASS;
extern const ScriptClassDef MATERIAL_CLASS;
extern const ScriptClassDef MATERIAL_LIBRARY_CLASS;
extern const ScriptClassDef FONT_CLASS;
extern const ScriptClassDef ANIMATION_CLASS;
extern const ScriptClassDef ANIMATION_CONTROLLER_CLASS;
extern const ScriptClassDef ANIMATION_STATE_CLASS;
extern const ScriptClassDef ASSET_PROCESSOR_CLASS;
extern const ScriptClassDef DEBUG_DRAW_CLASS;
extern const ScriptClassDef IMMEDIATE_MODE_CLASS;
extern const ScriptClassDef GRAPHICS_CLASS;
extern const ScriptClassDef PHYSICS_ENGINE_CLASS;
extern const ScriptClassDef DYNAMICS_WORLD_CLASS;
extern const ScriptClassDef COLLISION_MESH_CLASS;
extern const ScriptClassDef COLLISION_SHAPE_CLASS;
extern const ScriptClassDef PLANE_SHAPE_CLASS;
extern const ScriptClassDef BOX_SHAPE_CLASS;
extern const ScriptClassDef SPHERE_SHAPE_CLASS;
extern const ScriptClassDef MESH_SHAPE_CLASS;
extern const ScriptClassDef RIGID_BODY_CLASS;
extern const ScriptClassDef PHYSICS_MATERIAL_CLASS;
extern const ScriptClassDef CHARACTER_CONTROLLER_CLASS;
extern const ScriptClassDef AUDIO_ENGINE_CLASS;
extern const ScriptClassDef AUDIO_WORLD_CLASS;
extern const ScriptClassDef AUDIO_LISTENER_CLASS;
extern const ScriptClassDef SAMPLE_CLASS;
extern const ScriptClassDef SOUND_SOURCE_CLASS;
