/*
 * Connects script handles to the lifetimes of engine objects and supplies the checks and pushes
 * that the bindings share. A handle keeps its object as an untyped pointer, so the release
 * functions restore the type before giving up a count. The check functions raise Lua errors when
 * the engine or its renderer cannot be used, except activeRendererFor, which throws a C++
 * exception. The push functions look for a handle that scripts already hold before making a new
 * one, so that an object keeps one identity in Lua. Whether a new handle owns its object depends
 * on the release function that goes with it.
 */
#include "EngineHandles.h"

#include "CameraControlsEx.h"

#include "host/Application.h"

#include "engine/AnimationController.h"
#include "engine/AssetProcessor.h"
#include "engine/AudioEngine.h"
#include "engine/AudioListener.h"
#include "engine/AudioWorld.h"
#include "engine/Camera.h"
#include "engine/CharacterController.h"
#include "engine/CollisionMesh.h"
#include "engine/CollisionShape.h"
#include "engine/DynamicsWorld.h"
#include "engine/EngineSystems.h"
#include "engine/Font.h"
#include "engine/Graphics.h"
#include "engine/LightEntity.h"
#include "engine/Material.h"
#include "engine/MaterialLibrary.h"
#include "engine/Mesh.h"
#include "engine/MeshCDF.h"
#include "engine/MeshEntity.h"
#include "engine/Model.h"
#include "engine/ParticleEntity.h"
#include "engine/ParticleSystem.h"
#include "engine/PhysicsEngine.h"
#include "engine/PhysicsMaterial.h"
#include "engine/RenderWindow.h"
#include "engine/RenderableMesh.h"
#include "engine/RenderableShader.h"
#include "engine/RenderableTexture.h"
#include "engine/Renderer.h"
#include "engine/RigidBody.h"
#include "engine/Sample.h"
#include "engine/Scene.h"
#include "engine/Skeleton.h"
#include "engine/SoundSource.h"

#include "core/src/Exception.h"

// Raised through a "%s" format by several bindings, so the wording is kept in one place.
const char* const ENGINE_NOT_INITIALIZED = "engine not initialized";
const char* const RENDERER_NOT_INITIALIZED = "renderer not initialized";

// These functions share one signature so that a handle can hold any of them as a plain pointer.
// The type argument must match the object the handle stores, as nothing checks the cast from
// void*. They are defined here, where the includes make the classes complete; the header only
// forward-declares them.
void releaseRenderer(void* renderer) { core::releaseObjectCallback<engine::Renderer>(renderer); }
void releaseScene(void* scene) { core::releaseObjectCallback<engine::Scene>(scene); }
void releaseCamera(void* camera) { core::releaseObjectCallback<engine::Camera>(camera); }
void releaseCameraControls(void* controls) { core::releaseObjectCallback<CameraControlsEx>(controls); }
void releaseMesh(void* mesh) { core::releaseObjectCallback<engine::Mesh>(mesh); }
void releaseMaterial(void* material) { core::releaseObjectCallback<engine::Material>(material); }
void releaseRenderableMesh(void* renderable) { core::releaseObjectCallback<engine::RenderableMesh>(renderable); }
void releaseRenderableTexture(void* texture) { core::releaseObjectCallback<engine::RenderableTexture>(texture); }
void releaseRenderWindow(void* window) { core::releaseObjectCallback<engine::RenderWindow>(window); }
void releaseMeshEntity(void* entity) { core::releaseObjectCallback<engine::MeshEntity>(entity); }
void releaseLightEntity(void* entity) { core::releaseObjectCallback<engine::LightEntity>(entity); }
void releaseParticleEntity(void* entity) { core::releaseObjectCallback<engine::ParticleEntity>(entity); }
void releaseRigidBody(void* body) { core::releaseObjectCallback<engine::RigidBody>(body); }
void releaseSoundSource(void* source) { core::releaseObjectCallback<engine::SoundSource>(source); }
void releaseDynamicsWorld(void* world) { core::releaseObjectCallback<engine::DynamicsWorld>(world); }
void releaseParticleSystem(void* system) { core::releaseObjectCallback<engine::ParticleSystem>(system); }
void releaseParticleEmitter(void* emitter) { core::releaseObjectCallback<engine::ParticleEmitter>(emitter); }
void releaseMeshCDF(void* distribution) { core::releaseObjectCallback<engine::MeshCDF>(distribution); }
void releaseSkeleton(void* skeleton) { core::releaseObjectCallback<engine::Skeleton>(skeleton); }
void releaseAnimation(void* clip) { core::releaseObjectCallback<engine::Animation>(clip); }
void releaseAnimationController(void* controller) {
    core::releaseObjectCallback<engine::AnimationController>(controller);
}
void releaseAnimationState(void* state) { core::releaseObjectCallback<engine::AnimationState>(state); }
void releasePhysicsEngine(void* engine) { core::releaseObjectCallback<engine::PhysicsEngine>(engine); }
void releaseCollisionMesh(void* mesh) { core::releaseObjectCallback<engine::CollisionMesh>(mesh); }
void releasePhysicsMaterial(void* material) { core::releaseObjectCallback<engine::PhysicsMaterial>(material); }
void releaseCharacterController(void* controller) {
    core::releaseObjectCallback<engine::CharacterController>(controller);
}
void releaseAudioEngine(void* engine) { core::releaseObjectCallback<engine::AudioEngine>(engine); }
void releaseAudioWorld(void* world) { core::releaseObjectCallback<engine::AudioWorld>(world); }
void releaseAudioListener(void* listener) { core::releaseObjectCallback<engine::AudioListener>(listener); }
void releaseSample(void* sample) { core::releaseObjectCallback<engine::Sample>(sample); }

// Written out because a mesh shape holds a count on a second object. With two counts on the
// record, the first call merely drops one; the second releases the collision mesh and deletes the
// record. A null shape is ignored.
void releaseCollisionShape(void* shape) {
    engine::CollisionShape* record = static_cast<engine::CollisionShape*>(shape);
    if (record && core::releaseRef(record)) {
        // The mesh member is read for this type alone, and before the delete, since the pointer
        // lives in the record.
        if (record->type == engine::CollisionShape::SHAPE_MESH) {
            releaseCollisionMesh(record->mesh.collisionMesh);
        }
        delete record;
    }
}
void releaseRenderableShader(void* shader) { core::releaseObjectCallback<engine::RenderableShader>(shader); }
void releaseModel(void* model) { core::releaseObjectCallback<engine::Model>(model); }
void releaseMaterialLibrary(void* library) { core::releaseObjectCallback<engine::MaterialLibrary>(library); }
void releaseFont(void* font) { core::releaseObjectCallback<engine::Font>(font); }
void releaseAssetProcessor(void* processor) { core::releaseObjectCallback<engine::AssetProcessor>(processor); }

// Ignores the reference count. The cast is needed for the destructor to run, and deleting null
// does nothing.
void deleteRendererCallback(void* renderer) { delete static_cast<engine::Renderer*>(renderer); }

engine::EngineSystems* checkEngine(lua_State* L) {
    if (!theEngineSystems) {
        luaL_error(L, "%s", ENGINE_NOT_INITIALIZED);
    }
    return theEngineSystems;
}

// The handle's type is checked before the engine, so a wrong argument gives the type error even
// when no engine exists.
engine::Renderer* checkInitializedRenderer(lua_State* L, int index) {
    engine::Renderer* renderer = checkInstance<engine::Renderer>(L, index);
    // Only the engine's renderer went through init: any other has no device to use.
    if (checkEngine(L)->getRenderer() != renderer) {
        luaL_error(L, "%s", RENDERER_NOT_INITIALIZED);
    }
    return renderer;
}

// Having no active renderer passes. An active renderer without an engine raises, and so does one
// that differs from the engine's own.
void checkUsableRenderer(lua_State* L) {
    engine::Renderer* active = engine::Renderer::getActive();
    if (active && (!theEngineSystems || theEngineSystems->getRenderer() != active)) {
        luaL_error(L, "%s", RENDERER_NOT_INITIALIZED);
    }
}

// The caller's words complete the message: "a mesh" gives "Cannot make a mesh: there is no
// renderer". Being a C++ exception, it must not escape into Lua uncaught.
engine::Renderer* activeRendererFor(const char* what) {
    engine::Renderer* renderer = engine::Renderer::getActive();
    if (!renderer) {
        throw core::Exception("Cannot make %s: there is no renderer", what);
    }
    return renderer;
}

// checkEngine is called for its error alone. The instance can still be null once an engine exists,
// and that case raises the same text.
engine::Graphics* checkGraphics(lua_State* L) {
    checkEngine(L);
    engine::Graphics* graphics = engine::Graphics::getInstance();
    if (!graphics) {
        luaL_error(L, "%s", ENGINE_NOT_INITIALIZED);
    }
    return graphics;
}

void findOrPushTemporaryTexture(lua_State* L, engine::RenderableTexture* texture) {
    if (!texture) {
        lua_pushnil(L);
    } else if (!pushExistingHandle(L, texture)) {
        // The null release function makes the handle non-owning. Passing the class's usual one
        // would give back a count that this handle never took.
        pushHandle(L, ScriptClass<engine::RenderableTexture>::NAME, texture, nullptr);
    }
}

// Lua tables count from 1, so materials[0] goes to slot 1. An empty entry leaves a hole, so
// callers should not rely on the length operator when the list may contain one.
void pushMaterialHandles(lua_State* L, core::Array<core::Ref<engine::Material>>& materials) {
    const int count = materials.size();
    lua_createtable(L, count, 0);
    for (int i = 0; i < count; ++i) {
        pushExistingOrNew(L, materials[i].get());
        lua_rawseti(L, -2, i + 1);
    }
    // Comes after the loop because the list's references keep the materials alive until their
    // handles exist.
    materials.clear();
}

void findOrPushNode(lua_State* L, engine::Node* node) { pushExistingOrNew(L, node); }

// The handle's class follows from the static type given to pushExistingOrNew, so the entity is
// cast to its own class first; pushed as a RenderEntity, a new handle would have no release
// function. The cast is unchecked and relies on getKind matching the real class. A new kind needs
// a case here, or it raises.
void findOrPushRenderEntity(lua_State* L, engine::RenderEntity* entity) {
    // Tested first because getKind is called through the pointer.
    if (!entity) {
        lua_pushnil(L);
        return;
    }
    switch (entity->getKind()) {
    case engine::RENDER_ENTITY_MESH:
        pushExistingOrNew(L, static_cast<engine::MeshEntity*>(entity));
        break;
    case engine::RENDER_ENTITY_LIGHT:
        pushExistingOrNew(L, static_cast<engine::LightEntity*>(entity));
        break;
    case engine::RENDER_ENTITY_PARTICLES:
        pushExistingOrNew(L, static_cast<engine::ParticleEntity*>(entity));
        break;
    default:
        luaL_error(L, "unknown render entity type");
    }
}

