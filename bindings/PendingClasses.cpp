// The records of the classes whose methods and properties are not bound yet. Each is
// registered with its base only, so that its handles (made by the bound classes, such as
// a Node's render entity or a mesh segment's material) have their class, pass the type
// checks and answer the root class's functions. A class moves to a file of its own,
// with its methods and properties, when it is bound; nothing here stands in for a
// method.
#include "EngineClasses.h"

const ScriptClassDef PARTICLE_ENTITY_CLASS = {"ParticleEntity", "RenderEntity", nullptr, nullptr};
const ScriptClassDef PARTICLE_SYSTEM_CLASS = {"ParticleSystem", ROOT_CLASS, nullptr, nullptr};
const ScriptClassDef PARTICLE_EMITTER_CLASS = {"ParticleEmitter", ROOT_CLASS, nullptr, nullptr};
const ScriptClassDef MESH_CDF_CLASS = {"MeshCDF", ROOT_CLASS, nullptr, nullptr};
const ScriptClassDef ANIMATION_CLASS = {"Animation", ROOT_CLASS, nullptr, nullptr};
const ScriptClassDef ANIMATION_CONTROLLER_CLASS = {"AnimationController", ROOT_CLASS, nullptr, nullptr};
const ScriptClassDef ANIMATION_STATE_CLASS = {"AnimationState", ROOT_CLASS, nullptr, nullptr};
const ScriptClassDef PHYSICS_ENGINE_CLASS = {"PhysicsEngine", ROOT_CLASS, nullptr, nullptr};
const ScriptClassDef DYNAMICS_WORLD_CLASS = {"DynamicsWorld", ROOT_CLASS, nullptr, nullptr};
const ScriptClassDef COLLISION_MESH_CLASS = {"CollisionMesh", ROOT_CLASS, nullptr, nullptr};
const ScriptClassDef COLLISION_SHAPE_CLASS = {"CollisionShape", ROOT_CLASS, nullptr, nullptr};
const ScriptClassDef PLANE_SHAPE_CLASS = {"PlaneShape", "CollisionShape", nullptr, nullptr};
const ScriptClassDef BOX_SHAPE_CLASS = {"BoxShape", "CollisionShape", nullptr, nullptr};
const ScriptClassDef SPHERE_SHAPE_CLASS = {"SphereShape", "CollisionShape", nullptr, nullptr};
const ScriptClassDef MESH_SHAPE_CLASS = {"MeshShape", "CollisionShape", nullptr, nullptr};
const ScriptClassDef RIGID_BODY_CLASS = {"RigidBody", ROOT_CLASS, nullptr, nullptr};
const ScriptClassDef PHYSICS_MATERIAL_CLASS = {"PhysicsMaterial", ROOT_CLASS, nullptr, nullptr};
const ScriptClassDef CHARACTER_CONTROLLER_CLASS = {"CharacterController", ROOT_CLASS, nullptr, nullptr};
const ScriptClassDef AUDIO_ENGINE_CLASS = {"AudioEngine", ROOT_CLASS, nullptr, nullptr};
const ScriptClassDef AUDIO_WORLD_CLASS = {"AudioWorld", ROOT_CLASS, nullptr, nullptr};
const ScriptClassDef AUDIO_LISTENER_CLASS = {"AudioListener", "Node", nullptr, nullptr};
const ScriptClassDef SAMPLE_CLASS = {"Sample", ROOT_CLASS, nullptr, nullptr};
const ScriptClassDef SOUND_SOURCE_CLASS = {"SoundSource", ROOT_CLASS, nullptr, nullptr};
