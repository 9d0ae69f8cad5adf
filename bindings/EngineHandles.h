#pragma once

#include "host/LuaBox.h"
#include "host/LuaObject.h"

#include "core/src/Array.h"
#include "core/src/Ref.h"

#include <lua.hpp>

// The handles of the engine's script classes: each class's script name and how its
// handles let go of their objects, and the glue that every engine binding shares.
//
// A handle stores the object as a pointer to its own class. A handle of a derived class
// passes where its base is expected and is then read as a pointer to the base, so every
// class that scripts see under a base derives from that base alone (single inheritance,
// base first).

namespace engine {
class Animation;
class AnimationController;
class AnimationState;
class AssetProcessor;
class AudioEngine;
class AudioListener;
class AudioWorld;
class Camera;
class CharacterController;
class CollisionMesh;
struct CollisionShape;
class DynamicsWorld;
class EngineSystems;
class Font;
class Graphics;
class LightEntity;
class Material;
class MaterialLibrary;
class Mesh;
class MeshCDF;
class MeshEntity;
class Model;
class Node;
class ParticleEmitter;
class ParticleEntity;
class ParticleSystem;
class PhysicsEngine;
class PhysicsMaterial;
class RenderEntity;
class RenderWindow;
class RenderableMesh;
class RenderableShader;
class RenderableTexture;
class Renderer;
class RigidBody;
class Sample;
class Scene;
class Skeleton;
class SoundSource;
} // namespace engine

class CameraControlsEx;

// Release functions of the owning handles: each gives back one count in core::refCounts
// and destroys the object at the last.
void releaseRenderer(void* renderer);
void releaseScene(void* scene);
void releaseCamera(void* camera);
void releaseCameraControls(void* controls);
void releaseMesh(void* mesh);
void releaseMaterial(void* material);
void releaseRenderableMesh(void* renderable);
void releaseRenderableTexture(void* texture);
void releaseRenderWindow(void* window);
void releaseMeshEntity(void* entity);
void releaseLightEntity(void* entity);
void releaseParticleEntity(void* entity);
void releaseRigidBody(void* body);
void releaseSoundSource(void* source);
void releaseDynamicsWorld(void* world);
void releaseParticleSystem(void* system);
void releaseParticleEmitter(void* emitter);
void releaseMeshCDF(void* distribution);
void releaseSkeleton(void* skeleton);
void releaseAnimation(void* clip);
void releaseAnimationController(void* controller);
void releaseAnimationState(void* state);
void releasePhysicsEngine(void* engine);
void releaseCollisionMesh(void* mesh);
void releasePhysicsMaterial(void* material);
void releaseCharacterController(void* controller);
void releaseAudioEngine(void* engine);
void releaseAudioWorld(void* world);
void releaseAudioListener(void* listener);
void releaseSample(void* sample);
// Releases a collision shape record and, for a mesh shape, the count it holds on its
// collision mesh.
void releaseCollisionShape(void* shape);
void releaseRenderableShader(void* shader);
void releaseModel(void* model);
void releaseMaterialLibrary(void* library);
void releaseFont(void* font);
void releaseAssetProcessor(void* processor);
// Deletes a renderer that Renderer.create made, whatever else refers to it (the release
// function of those handles).
void deleteRendererCallback(void* renderer);

ZORVA_SCRIPT_CLASS(engine::EngineSystems, "EngineSystems", nullptr)
ZORVA_SCRIPT_CLASS(engine::Renderer, "Renderer", releaseRenderer)
ZORVA_SCRIPT_CLASS(engine::Scene, "Scene", releaseScene)
ZORVA_SCRIPT_CLASS(engine::Node, "Node", nullptr)
ZORVA_SCRIPT_CLASS(engine::Camera, "Camera", releaseCamera)
ZORVA_SCRIPT_CLASS(CameraControlsEx, "CameraControls", releaseCameraControls)
ZORVA_SCRIPT_CLASS(engine::Mesh, "Mesh", releaseMesh)
ZORVA_SCRIPT_CLASS(engine::Material, "Material", releaseMaterial)
ZORVA_SCRIPT_CLASS(engine::RenderableMesh, "RenderableMesh", releaseRenderableMesh)
ZORVA_SCRIPT_CLASS(engine::RenderableTexture, "RenderableTexture", releaseRenderableTexture)
ZORVA_SCRIPT_CLASS(engine::RenderWindow, "RenderWindow", releaseRenderWindow)
// Render entities reach scripts as handles of their own classes only.
ZORVA_SCRIPT_CLASS(engine::RenderEntity, "RenderEntity", nullptr)
ZORVA_SCRIPT_CLASS(engine::MeshEntity, "MeshEntity", releaseMeshEntity)
ZORVA_SCRIPT_CLASS(engine::LightEntity, "LightEntity", releaseLightEntity)
ZORVA_SCRIPT_CLASS(engine::ParticleEntity, "ParticleEntity", releaseParticleEntity)
ZORVA_SCRIPT_CLASS(engine::RigidBody, "RigidBody", releaseRigidBody)
ZORVA_SCRIPT_CLASS(engine::SoundSource, "SoundSource", releaseSoundSource)
ZORVA_SCRIPT_CLASS(engine::DynamicsWorld, "DynamicsWorld", releaseDynamicsWorld)
ZORVA_SCRIPT_CLASS(engine::ParticleSystem, "ParticleSystem", releaseParticleSystem)
ZORVA_SCRIPT_CLASS(engine::ParticleEmitter, "ParticleEmitter", releaseParticleEmitter)
ZORVA_SCRIPT_CLASS(engine::MeshCDF, "MeshCDF", releaseMeshCDF)
ZORVA_SCRIPT_CLASS(engine::Skeleton, "Skeleton", releaseSkeleton)
ZORVA_SCRIPT_CLASS(engine::Animation, "Animation", releaseAnimation)
ZORVA_SCRIPT_CLASS(engine::AnimationController, "AnimationController", releaseAnimationController)
ZORVA_SCRIPT_CLASS(engine::AnimationState, "AnimationState", releaseAnimationState)
ZORVA_SCRIPT_CLASS(engine::PhysicsEngine, "PhysicsEngine", releasePhysicsEngine)
ZORVA_SCRIPT_CLASS(engine::CollisionMesh, "CollisionMesh", releaseCollisionMesh)
// Shapes reach scripts as handles of the four shape classes (CollisionShapeClass.cpp).
ZORVA_SCRIPT_CLASS(engine::CollisionShape, "CollisionShape", releaseCollisionShape)
ZORVA_SCRIPT_CLASS(engine::PhysicsMaterial, "PhysicsMaterial", releasePhysicsMaterial)
ZORVA_SCRIPT_CLASS(engine::CharacterController, "CharacterController", releaseCharacterController)
ZORVA_SCRIPT_CLASS(engine::AudioEngine, "AudioEngine", releaseAudioEngine)
ZORVA_SCRIPT_CLASS(engine::AudioWorld, "AudioWorld", releaseAudioWorld)
ZORVA_SCRIPT_CLASS(engine::AudioListener, "AudioListener", releaseAudioListener)
ZORVA_SCRIPT_CLASS(engine::Sample, "Sample", releaseSample)
ZORVA_SCRIPT_CLASS(engine::RenderableShader, "RenderableShader", releaseRenderableShader)
ZORVA_SCRIPT_CLASS(engine::Model, "Model", releaseModel)
ZORVA_SCRIPT_CLASS(engine::MaterialLibrary, "MaterialLibrary", releaseMaterialLibrary)
ZORVA_SCRIPT_CLASS(engine::Font, "Font", releaseFont)
ZORVA_SCRIPT_CLASS(engine::AssetProcessor, "AssetProcessor", releaseAssetProcessor)

// The texts of the errors that several classes raise.
extern const char* const ENGINE_NOT_INITIALIZED;
extern const char* const RENDERER_NOT_INITIALIZED;

// Returns the run's engine; raises "engine not initialized" before EngineSystems.create.
engine::EngineSystems* checkEngine(lua_State* L);
// Returns the renderer at index, which must be the engine's own (initialised) renderer:
// raises the type error, "engine not initialized" without an engine, and "renderer not
// initialized" for a renderer that Renderer.create made.
engine::Renderer* checkInitializedRenderer(lua_State* L, int index);

// Raises "renderer not initialized" while the active renderer, through which the engine
// makes textures, meshes, shaders and fonts, is not the engine's initialised one (a
// renderer that Renderer.create made has no device to make them on). Without any active
// renderer the engine's own calls refuse with their reasons.
void checkUsableRenderer(lua_State* L);
// Returns the active renderer for making a resource; throws core::Exception "Cannot
// make %s: there is no renderer" without one (call inside catchAndRaise).
engine::Renderer* activeRendererFor(const char* what);
// Returns the Graphics instance of the engine's renderer; raises "engine not
// initialized" while there is none.
engine::Graphics* checkGraphics(lua_State* L);

// Returns null for nil at index (an absent argument is not nil) and otherwise the object
// behind a handle of T's class, raising the type error naming the class.
template <typename T> T* checkInstanceOrNil(lua_State* L, int index) {
    return lua_isnil(L, index) ? nullptr : checkInstance<T>(L, index);
}

// The dispose and __gc of a class whose objects take others with them (a scene its
// nodes, a model its nodes): as every class's, but a live handle of another class is
// refused with the type error rather than disposed. (Any other class's dispose given
// such a handle disposes it with its own class's cleanup.) Nothing for a disposed handle;
// "not a valid object" for anything that is no handle.
template <typename T> int disposeOwnHandle(lua_State* L) {
    ScriptHandle* handle = checkObject(L, 1);
    if (handle->object && !handleIsOfClass(handle, ScriptClass<T>::NAME)) {
        luaL_typerror(L, 1, ScriptClass<T>::NAME);
    }
    disposeHandle(L, handle);
    return 0;
}

// Pushes the handle of a temporary render texture, the one scripts hold or else a new
// one that does not own it (the pool does); nil for null (stack: +1).
void findOrPushTemporaryTexture(lua_State* L, engine::RenderableTexture* texture);

// Pushes a table 1..n of the existing-or-new handles of a list's materials (nil for an
// empty entry), then empties the list; the list (in a box of pushNativeBox) holds the
// materials while their handles are made (stack: +1).
void pushMaterialHandles(lua_State* L, core::Array<core::Ref<engine::Material>>& materials);

// Pushes a node's handle: the one scripts hold (a Camera keeps its Camera handle), else
// a new non-owning handle of the class Node; nil for null (stack: +1).
void findOrPushNode(lua_State* L, engine::Node* node);
// Pushes a render entity's handle of its own class (MeshEntity, LightEntity or
// ParticleEntity), the existing one or a new owning one; nil for null; raises "unknown
// render entity type" for another kind (stack: +1).
void findOrPushRenderEntity(lua_State* L, engine::RenderEntity* entity);

