/*
 * Registers the engine's script classes in a Lua state and checks that their declared properties
 * can work. The registrar takes the class records one by one, registers a class, then looks up the
 * getter and, unless the property is read-only, the setter in the class table just made. A missing
 * accessor raises at once and stops the registration there, leaving the later classes
 * unregistered.
 */
#include "EngineClasses.h"

#include "host/LuaObject.h"

#include <cstdio>
#include <cstring>

// The list is used as it stands and nothing sorts it, so a new record must go below the record of
// its base.
const ScriptClassDef* const ENGINE_CLASSES[] = {
    &ENGINE_SYSTEMS_CLASS,
    &RENDERER_CLASS,
    &SCENE_CLASS,
    &NODE_CLASS,
    &CAMERA_CLASS,
    &CAMERA_CONTROLS_CLASS,
    &MESH_CLASS,
    &RENDERABLE_MESH_CLASS,
    &RENDERABLE_TEXTURE_CLASS,
    &RENDERABLE_SHADER_CLASS,
    &RENDER_BUFFER_CLASS,
    &RENDER_WINDOW_CLASS,
    &RENDER_ENTITY_CLASS,
    &MESH_ENTITY_CLASS,
    &SKELETON_CLASS,
    &LIGHT_ENTITY_CLASS,
    &PARTICLE_ENTITY_CLASS,
    &PARTICLE_SYSTEM_CLASS,
    &PARTICLE_EMITTER_CLASS,
    &MESH_CDF_CLASS,
    &MODEL_CLASS,
    &MATERIAL_CLASS,
    &MATERIAL_LIBRARY_CLASS,
    &FONT_CLASS,
    &ANIMATION_CLASS,
    &ANIMATION_CONTROLLER_CLASS,
    &ANIMATION_STATE_CLASS,
    &ASSET_PROCESSOR_CLASS,
    &DEBUG_DRAW_CLASS,
    &IMMEDIATE_MODE_CLASS,
    &GRAPHICS_CLASS,
    &PHYSICS_ENGINE_CLASS,
    &DYNAMICS_WORLD_CLASS,
    &COLLISION_MESH_CLASS,
    &COLLISION_SHAPE_CLASS,
    &PLANE_SHAPE_CLASS,
    &BOX_SHAPE_CLASS,
    &SPHERE_SHAPE_CLASS,
    &MESH_SHAPE_CLASS,
    &RIGID_BODY_CLASS,
    &PHYSICS_MATERIAL_CLASS,
    &CHARACTER_CONTROLLER_CLASS,
    &AUDIO_ENGINE_CLASS,
    &AUDIO_WORLD_CLASS,
    &AUDIO_LISTENER_CLASS,
    &SAMPLE_CLASS,
    &SOUND_SOURCE_CLASS,
};

// Computed here because sizeof needs the complete array; the header declares it without a size.
const int ENGINE_CLASS_COUNT = static_cast<int>(sizeof ENGINE_CLASSES / sizeof ENGINE_CLASSES[0]);

namespace {

// Raises unless the class table at index holds a function named prefix + property.
void checkAccessor(lua_State* L, int classTable, const ScriptClassDef& def, const char* prefix, const char* property) {
    // The prefix is joined to the property without a change of case: "get" and "Gravity" look up
    // "getGravity".
    char name[128];
    snprintf(name, sizeof name, "%s%s", prefix, property);
    lua_getfield(L, classTable, name);
    const bool found = lua_isfunction(L, -1);
    lua_pop(L, 1);
    if (!found) {
        luaL_error(L, "class %s: property %s has no accessor %s", def.name, property, name);
    }
}

// Returns whether the class lists the property as read-only.
bool isReadOnly(const ScriptClassDef& def, const char* property) {
    // A null list skips the loop, so a class without one has no read-only properties. Names are
    // compared by content, since equal literals may have different addresses.
    for (const char* const* name = def.readOnly; name && *name; ++name) {
        if (strcmp(*name, property) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

void registerEngineClasses(lua_State* L) { registerScriptClasses(L, ENGINE_CLASSES, ENGINE_CLASS_COUNT); }

void registerScriptClasses(lua_State* L, const ScriptClassDef* const* classes, int count) {
    for (int i = 0; i < count; ++i) {
        const ScriptClassDef& def = *classes[i];
        // Must come before the checks, which read the class table that this call stores under the
        // class's name.
        registerClass(def.name, L, def.base, def.methods, def.properties, def.cleanup, def.owner);
        if (!def.properties) {
            continue;
        }
        luaL_getmetatable(L, def.name);
        // An absolute index stays valid while checkAccessor pushes and pops above the table.
        const int classTable = lua_gettop(L);
        for (const char* const* property = def.properties; *property; ++property) {
            checkAccessor(L, classTable, def, "get", *property);
            // A read-only property "Kind" needs getKind alone; any other needs its set function
            // too.
            if (!isReadOnly(def, *property)) {
                checkAccessor(L, classTable, def, "set", *property);
            }
        }
        lua_pop(L, 1);
    }
}
