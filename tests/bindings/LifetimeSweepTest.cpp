// Every function of every script class, called while a finalizer disposes the object it
// works on (or an object among its arguments) at the first allocation inside the call,
// with the collector running a whole cycle at every allocation. Such a call must end as
// the same call ends undisturbed, or in a Lua error; the disposed object must read as
// disposed afterwards, no object may still wait for its release once the call is over,
// and the program's poisoning heap must see no write into freed memory. A read of freed
// memory shows as a result that differs (poison where the text or number was) or a
// fault. The functions are taken from the class tables as the run has them, so a new
// binding is swept without a change here.
#include "EngineScript.h"
#include "GameFiles.h"
#include "LifetimeSweep.lua.h"

#include "support/ArchiveWriter.h"
#include "support/DdsWriter.h"
#include "support/PoisonHeap.h"
#include "support/RecordingImmediateMode.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"

#include "bindings/EngineClasses.h"
#include "bindings/EngineHandles.h"

#include "host/CoreClasses.h"
#include "host/LuaObject.h"

#include "engine/Skeleton.h"

#include "core/src/FileSystem.h"
#include "core/src/System.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// One script class of the sweep: its setup (Lua statements that make O, OTHER and what
// its argument lists name) and its table of calls (the fields of a Lua table, evaluated
// after each setup; see LifetimeSweep.lua.h).
struct SweepClass {
    // This one name does three jobs: it is the key in CLASSES, the registry key under which SWEEP
    // finds the class table, and the name of the generated test. It must therefore match the
    // registered class exactly and use just the characters that gtest allows in a test name.
    const char* name;
    // Runs again before each call, since an armed call leaves its objects disposed. The Node list
    // addTo = {{O, OTHER}} takes four setups: one for the plain call and one each for disposing O,
    // disposing OTHER and dropping SCENE. What the argument lists name must be a global here,
    // because spec is a function of its own and cannot see a local of this one.
    const char* setup;
    // A base lends nothing but its argument lists, and they are evaluated with the globals of this
    // row's setup, as the base's own setup does not run. MeshShape takes createMesh =
    // {{COLLISION_MESH}} from CollisionShape, so its setup has to make COLLISION_MESH; were that
    // nil, the call would get no argument. Lists such as alone are not lent, which is why
    // ArchiveFileSystem repeats the one of FileSystem. The bases in the tables have no base
    // themselves, and fresh() would not follow a second step.
    const char* spec;
};

// The argument lists of the functions that every Node handle has, for Node and the
// classes derived from it. Their setups make O and OTHER nodes that can be parents of
// each other, with a child named "child1", and ENTITY, BODY and SOURCE to attach.
#define NODE_ARGUMENTS                                                                                            \
    "addTo = {{O, OTHER}}, findNode = {{O, 'child1'}}, setRotation = {{O, M3}, {O, 1, 2, 3, 'zyx'}},"             \
    "setTransform = {{O, M43}}, rotate = {{O, M3}}, rotateAbout = {{O, 1, 0.5}}, transform = {{O, M43}},"         \
    "setRenderEntity = {{O, ENTITY}, {n = 2, O, nil}}, setRigidBody = {{O, BODY}, {n = 2, O, nil}},"              \
    "setSoundSource = {{O, SOURCE}, {n = 2, O, nil}}, __newindex = {{O, 'Name', 'n'}, {O, 'Position', VEC}},"

// What the Node setups make besides O and OTHER.
#define NODE_SETUP                                                                                                \
    "for i = 1, 3 do local child = SCENE:addNode() child:setName('child' .. i) child:addTo(O) end "               \
    "ENTITY = MeshEntity.create(Mesh.createBox()) WORLD = DynamicsWorld.create() "                                \
    "BODY = RigidBody.create(WORLD, CollisionShape.createSphere(1), 'dynamic', 1, 0) "                            \
    "SOURCE = SoundSource.create(AudioWorld.create()) "

// The classes whose objects need no window.
const SweepClass SWEEP_CLASSES[] = {
    {"EngineSystems", "O = sweep.engineSystems() OTHER = O",
     "arguments = {configureAssetPipeline = {{O, 'gles2'}}},"
     "failing = {create = 'the run has its engine already'}"},
    {"Renderer",
     "O = Renderer.active() OTHER = O SCENE = Scene.createSimpleScene() SCENE:createMesh(Mesh.createBox()) "
     "CAMERA = Camera.create(1, 1, 1, 100) WORLD = DynamicsWorld.create() TARGET_TEXTURE = RenderBuffer.create(8, 8)",
     "arguments = {renderScene = {{O, SCENE, CAMERA}, {O, SCENE, CAMERA, TARGET_TEXTURE}},"
     "  renderSceneAndSimulatePhysics = {{O, SCENE, CAMERA, WORLD}}, setViewport = {{O, 0, 0, 8, 8}},"
     "  resizeRenderBuffers = {{O, 64, 48}}, saveScreenShot = {{O, 'shot.png'}}, setRenderWindow = {{n = 2, O, nil}},"
     "  setClearColor = {{O, VEC}}, setFogRange = {{O, {1, 10}}}, setFogColor = {{O, 1, 2, 3}},"
     "  setTextureFilter = {{O, 1}}, setSSAOQuality = {{O, 1}}, setShadowQuality = {{O, 1}},"
     "  __newindex = {{O, 'Fog', true}, {O, 'ClearColor', VEC}}},"
     "failing = {create = 'the run has its engine, and with it a renderer, already'},"
     "varying = {getAvailableTextureMemory = 'the recording renderer counts what is made'}"},
    {"Scene",
     "O = Scene.createSimpleScene() NODE = O:addNode() NODE:setName('n') MESH = Mesh.createBox() "
     "for i = 1, 3 do O:createMesh(MESH) end OTHER = Scene.createQuadTreeScene(64, 2)",
     "arguments = {removeNode = {{O, NODE}, {O, NODE, true}}, findNode = {{O, 'n'}},"
     "  query = {{O, 'all'}, {O, 'box', BOX}, {O, 'sphere', SPHERE}, {O, 'ray', RAY}},"
     "  createMesh = {{O, MESH}}, createQuadTreeScene = {{64, 2}},"
     "  createLight = {{O, 'point', VEC, VEC, 5}, {O, 'spot', VEC, VEC, 5, 0.5}, {O, 'directional', VEC, VEC},"
     "                 {O, 'ambient', VEC}}}"},
    {"Node",
     "SCENE = Scene.createSimpleScene() O = furnishedNode(SCENE) OTHER = SCENE:addNode() " NODE_SETUP,
     "holder = 'SCENE', arguments = {" NODE_ARGUMENTS "}"},
    {"Camera",
     "SCENE = Scene.createSimpleScene() O = Camera.create(1, 1, 1, 100) OTHER = SCENE:addNode() " NODE_SETUP,
     "base = 'Node', arguments = {create = {{1, 1, 1, 100}}, setProjectionMatrix = {{O, M4}}, getPlane = {{O, 1}},"
     "  getViewRay = {{O, {0.5, 0.5}}}, getWorldRay = {{O, {0.5, 0.5}}}, projectWorldPoint = {{O, {0, 0, 10}}}}"},
    {"AudioListener",
     "SCENE = Scene.createSimpleScene() O = AudioListener.create() OTHER = SCENE:addNode() " NODE_SETUP,
     "base = 'Node'"},
    {"CameraControls",
     "CAMERA = Camera.create(1, 1, 1, 100) O = CameraControls.create(CAMERA) "
     "OTHER = CameraControls.create(Camera.create(1, 1, 1, 10))",
     "arguments = {create = {{CAMERA}, {CAMERA, 2}}, setCamera = {{O, CAMERA}}, update = {{O, 0.1}}}"},
    {"Mesh",
     "O = Mesh.createBox() O:setColorArray(numbers(O:getNumVertices() * 4)) OTHER = Mesh.createSphere(1) "
     "MATERIAL = Material.create('sweep')",
     "arguments = {setNumVertices = {{O, 4}}, setVertexArray = {{O, numbers(72)}}, setNormalArray = {{O, numbers(72)}},"
     "  setTangentArray = {{O, numbers(72)}}, setBitangentArray = {{O, numbers(72)}},"
     "  setColorArray = {{O, numbers(96)}}, setTexcoordArray = {{O, numbers(48)}}, setIndices = {{O, {0, 1, 2}}},"
     "  addSegment = {{O, MATERIAL, 'triangles', 0, 3}}, getSegment = {{O, 1}}, raycast = {{O, RAY, false}, {O, RAY, true}},"
     "  transform = {{O, M43}}, rotate = {{O, M3}}, load = {{'models/shed.obj'}}}"},
    {"RenderableMesh",
     "MESH = Mesh.createBox() MESH:getSegment(1).material:setName('segment') O = RenderableMesh.create(MESH, true) "
     "OTHER = RenderableMesh.create(Mesh.createSphere(1))",
     "arguments = {create = {{MESH}, {MESH, true}}, load = {{'models/shed.obj'}}, init = {{O, MESH}, {O, MESH, true}}}"},
    {"RenderableTexture",
     "IMAGE = Image.create(4, 4) O = RenderableTexture.create(IMAGE) OTHER = RenderableTexture.load('rock.dds')",
     "arguments = {create = {{IMAGE}}, load = {{'rock.dds'}, {'rock.dds', 1, true}}, save = {{O, 'saved.dds'}},"
     "  getTextureByFilename = {{'rock.dds'}}},"
     "failing = {save = 'the test renderer\\'s textures refuse to be saved'}"},
    {"RenderableShader",
     "O = RenderableShader.createSurfaceShader() OTHER = RenderableShader.createPostProcessShader('post.fx')",
     "arguments = {createSurfaceShader = {{'surface.fx', 'geometry.fx'}}, createPostProcessShader = {{'post.fx'}}}"},
    {"RenderBuffer", "O = RenderBuffer.create(8, 8) OTHER = RenderBuffer.getTemporary(16, 16)",
     "arguments = {create = {{8, 8}}, getTemporary = {{16, 16}}, release = {{OTHER}}}"},
    {"RenderEntity",
     "SCENE = Scene.createSimpleScene() NODE = SCENE:createMesh(Mesh.createBox()) O = NODE:getRenderEntity() "
     "OTHER = LightEntity.create('point')",
     "arguments = {setSortOffset = {{O, 1}}, __newindex = {{O, 'Hidden', true}}}"},
    {"MeshEntity",
     "MESH = Mesh.createBox() MATERIAL = Material.create('sweep') SCENE = Scene.createSimpleScene() "
     "NODE = SCENE:createMesh(MESH) O = NODE:getRenderEntity() "
     "O:setMaterials({Material.create('first'), Material.create('second')}) O:setSkeleton(sweep.skeleton()) "
     "OTHER = MeshEntity.create(MESH) RENDERABLE = RenderableMesh.create(MESH) SKELETON = sweep.skeleton()",
     "base = 'RenderEntity', arguments = {create = {{MESH}, {RENDERABLE}}, setMesh = {{O, RENDERABLE}},"
     "  setSkeleton = {{O, SKELETON}}, setMaterial = {{O, MATERIAL}}, setMaterials = {{O, {MATERIAL, MATERIAL}}},"
     "  setManualBounds = {{O, BOX}}, __newindex = {{O, 'CastShadow', false}}}"},
    {"Skeleton", "O = sweep.skeleton() OTHER = sweep.skeleton()", ""},
    {"LightEntity",
     "O = LightEntity.create('spot') O:setStaticShadowMap(RenderBuffer.create(4, 4)) "
     "SCENE = Scene.createSimpleScene() NODE = SCENE:addNode() NODE:setRenderEntity(O) OTHER = LightEntity.create('point') "
     "SHADOW_MAP = RenderBuffer.create(8, 8)",
     "base = 'RenderEntity', arguments = {create = {{'point'}}, setStaticShadowMap = {{O, SHADOW_MAP}},"
     "  renderStaticShadowMap = {{O, 16, 1, 0}}, setShadowMapSize = {{O, 256}}, __newindex = {{O, 'LightRange', 3}}}"},
    {"ParticleEntity",
     "SYSTEM = ParticleSystem.create() SYSTEM:addParticleEmitter(ParticleEmitter.create()) "
     "O = ParticleEntity.create(SYSTEM) SCENE = Scene.createSimpleScene() NODE = SCENE:addNode() NODE:setRenderEntity(O) "
     "OTHER = ParticleEntity.create()",
     "base = 'RenderEntity', arguments = {create = {{SYSTEM}}, setParticleSystem = {{O, SYSTEM}}, update = {{O, 0.1}}}"},
    {"ParticleSystem",
     "O = ParticleSystem.load('effects/spark.ps') EMITTER = ParticleEmitter.create() O:addParticleEmitter(EMITTER) "
     "OTHER = ParticleSystem.create() NEW_EMITTER = ParticleEmitter.create()",
     "arguments = {load = {{'effects/spark.ps'}}, getParticleSystemByFilename = {{'effects/spark.ps'}},"
     "  addParticleEmitter = {{O, NEW_EMITTER}}, removeParticleEmitter = {{O, EMITTER}}}"},
    {"ParticleEmitter",
     "O = ParticleEmitter.create() O:setMesh(MeshCDF.create(Mesh.createBox())) O:setSkeleton(sweep.skeleton()) "
     "O:setTexture(RenderBuffer.create(4, 4)) OTHER = ParticleEmitter.create() "
     "DISTRIBUTION = MeshCDF.create(Mesh.createBox()) SKELETON = sweep.skeleton() TEXTURE = RenderBuffer.create(4, 4)",
     "arguments = {setMesh = {{O, DISTRIBUTION}}, setSkeleton = {{O, SKELETON}}, setTexture = {{O, TEXTURE}},"
     "  setColor = {{O, 1, VEC}, {O, VEC}}, getColor = {{O, 1}}, setBlendMode = {{O, 'Additive'}},"
     "  __newindex = {{O, 'Opacity', 0.5}}}"},
    {"MeshCDF", "MESH = Mesh.createBox() O = MeshCDF.create(MESH) OTHER = MeshCDF.create(Mesh.createSphere(1))",
     "arguments = {create = {{MESH}}}"},
    {"Model", "O = Model.load('models/shed.obj') OTHER = Model.load('models/barn.obj') SCENE = Scene.createSimpleScene()",
     "arguments = {load = {{'models/shed.obj'}, {'models/shed.obj', true}}, instantiate = {{O, SCENE}},"
     "  getNode = {{O, 1}, {O, 2}}, findNode = {{O, 'crate'}}}"},
    {"Material",
     "O = Material.create('sweep') O:setDiffuseMap(RenderBuffer.create(4, 4)) O:setNormalMap(RenderBuffer.create(4, 4)) "
     "O:setSpecularMap(RenderBuffer.create(4, 4)) O:setShader(RenderableShader.createSurfaceShader()) "
     "OTHER = Material.create('other') TEXTURE = RenderBuffer.create(8, 8) SHADER = RenderableShader.createSurfaceShader()",
     "arguments = {create = {{'made'}}, setDiffuseMap = {{O, TEXTURE}}, setSpecularMap = {{O, TEXTURE}},"
     "  setNormalMap = {{O, TEXTURE}}, setShader = {{O, SHADER}}, setBlendMode = {{O, 'Additive'}},"
     "  setTextureAddressMode = {{O, 'Clamp'}}, setTexture = {{O, 'map', TEXTURE}}, setTextureFilter = {{O, 'map', 'Linear'}},"
     "  setTextureAddress = {{O, 'map', 'Wrap'}}, setParam = {{O, 'p', 1}, {O, 'v', VEC, 3}},"
     "  findMaterialByName = {{'sweep'}}, getMaterialByName = {{'sweep'}, {'made by name'}},"
     "  __newindex = {{O, 'Name', 'renamed'}, {O, 'DiffuseMap', TEXTURE}}}"},
    {"MaterialLibrary", "O = MaterialLibrary.load('stones.mat') OTHER = MaterialLibrary.load('stones.mat', 1)",
     "arguments = {load = {{'stones.mat'}}, getMaterial = {{O, 1}}, findMaterial = {{O, 'cobble'}}}"},
    {"Font", "O = Font.create('fixedsys') OTHER = Font.create('consolas')",
     "arguments = {create = {{'fixedsys'}}, load = {{'sheet.tga', 2}}, loadTrueType = {{'DejaVuSans.ttf', 12}},"
     "  getTextWidth = {{O, 'text'}}, isPrintable = {{O, 'a'}}}"},
    {"Animation", "O = Animation.load('anims/wave.fbx') OTHER = Animation.load('anims/walk.fbx')",
     "arguments = {load = {{'anims/wave.fbx'}}, addEvent = {{O, 0.5, 'hit'}}, setFrameCount = {{O, 5}},"
     "  __newindex = {{O, 'Name', 'renamed'}}}"},
    {"AnimationController",
     "SCENE = Scene.createSimpleScene() ROOT = SCENE:addNode() local arm = SCENE:addNode() arm:setName('arm') "
     "arm:addTo(ROOT) CLIP = Animation.load('anims/wave.fbx') CLIP:addEvent(0.01, 'ping') "
     "O = AnimationController.create(ROOT) O:addClip(CLIP, 'wave') O:play('wave', true) O:advance(0.5) "
     "OTHER = AnimationController.create(SCENE:addNode())",
     "arguments = {create = {{ROOT}}, addClip = {{O, CLIP, 'again'}}, play = {{O, 'wave'}, {O, 'wave', true, 1}},"
     "  isPlaying = {{O, 'wave'}}, getAnimationState = {{O, 1}, {O, 'wave'}}, advance = {{O, 0.1}}, update = {{O, 0.1}}}"},
    {"AnimationState",
     "SCENE = Scene.createSimpleScene() local controller = AnimationController.create(SCENE:addNode()) "
     "CLIP = Animation.load('anims/wave.fbx') controller:addClip(CLIP, 'wave') "
     "controller:addClip(Animation.load('anims/walk.fbx'), 'walk') CONTROLLER = controller "
     "O = controller:getAnimationState('wave') OTHER = controller:getAnimationState('walk')",
     "arguments = {setAnimation = {{O, CLIP}}, setLayer = {{O, 1}}, advance = {{O, 0.1}}, __newindex = {{O, 'Speed', 2}}}"},
    {"AssetProcessor", "O = AssetProcessor.find('Texture', 'rock.dds') OTHER = AssetProcessor.find('Model', 'shed.obj')",
     "arguments = {find = {{'Texture', 'rock.dds'}}, processFile = {{O, 'rock.dds'}}, getNativeFile = {{O, 'rock.dds'}}}"},
    // The classes of static functions: O is an object their calls use, or one of no use to
    // them, disposed all the same.
    {"DebugDraw", "O = Mesh.createBox() OTHER = O",
     "arguments = {drawLine = {{VEC, VEC}, {VEC, VEC, VEC}}, drawBox = {{VEC, VEC}, {VEC, VEC, M43, VEC}},"
     "  drawSphere = {{VEC, 2}}, drawCapsule = {{1, 2, M43}}, drawBase = {{M43}}, drawText = {{'text', VEC}},"
     "  drawText3D = {{'text', VEC}}}"},
    {"ImmediateMode",
     "pcall(ImmediateMode.endDraw) ImmediateMode.beginDraw() ImmediateMode.pushState() "
     "O = RenderBuffer.create(8, 8) OTHER = RenderBuffer.create(4, 4) FONT = Font.create('fixedsys')",
     "arguments = {setTransform = {{M4}}, setLineWidth = {{2}}, setBlendMode = {{'Additive'}}, clipTo = {{0, 0, 4, 4}},"
     "  beginShape = {{'triangles', false}}, vertexPosition = {{1, 2}}, vertexColor = {{VEC}}, vertexTexcoord = {{1, 2}},"
     "  drawPoint = {{1, 2}}, drawLine = {{1, 2, 3, 4}}, drawLineAntialiased = {{1, 2, 3, 4}}, drawRect = {{1, 2, 3, 4}},"
     "  fillRect = {{1, 2, 3, 4}}, fillRoundedRect = {{1, 2, 3, 4, 1}}, fillRoundedRectAntialiased = {{1, 2, 3, 4, 1}},"
     "  fillPolygon = {{{VEC, VEC, {5, 5}}}}, drawText = {{'text', 1, 2, FONT}},"
     "  drawImage = {{O, 1, 2}, {O, 1, 2, 0, 0, 4, 4, VEC}, {O, 1, 2, 0, 0, 4, 4, 8, 8, VEC}}}"},
    {"Graphics", "O = RenderBuffer.create(8, 8) OTHER = RenderBuffer.create(4, 4) MATERIAL = Material.create('blit')",
     "arguments = {blit = {{O, OTHER, MATERIAL}}}"},
    {"PhysicsEngine", "O = PhysicsEngine.active() OTHER = O", ""},
    {"DynamicsWorld", "O = DynamicsWorld.create() OTHER = DynamicsWorld.create()",
     "arguments = {setGravity = {{O, 0, -9, 0}}, enableCollisions = {{O, 1, 2, true}},"
     "  enableContactReporting = {{O, 1, 2, true}}, raycastAnyShape = {{O, RAY, 10}}}"},
    {"CollisionMesh", "MESH = Mesh.createBox() O = CollisionMesh.create(MESH) OTHER = CollisionMesh.create(Mesh.createSphere(1))",
     "arguments = {create = {{MESH}}}"},
    {"CollisionShape", "O = CollisionShape.createBox(VEC) OTHER = CollisionShape.createSphere(2) "
                       "COLLISION_MESH = CollisionMesh.create(Mesh.createBox())",
     "arguments = {createPlane = {{VEC, 1}}, createBox = {{VEC}}, createMesh = {{COLLISION_MESH}}}"},
    {"PlaneShape", "O = CollisionShape.createPlane(VEC, 1) OTHER = CollisionShape.createPlane(VEC, 2) "
                   "COLLISION_MESH = CollisionMesh.create(Mesh.createBox())",
     "base = 'CollisionShape'"},
    {"BoxShape", "O = CollisionShape.createBox(VEC) OTHER = CollisionShape.createBox({1, 1, 1}) "
                 "COLLISION_MESH = CollisionMesh.create(Mesh.createBox())",
     "base = 'CollisionShape'"},
    {"SphereShape", "O = CollisionShape.createSphere(1) OTHER = CollisionShape.createSphere(2) "
                    "COLLISION_MESH = CollisionMesh.create(Mesh.createBox())",
     "base = 'CollisionShape'"},
    {"MeshShape", "COLLISION_MESH = CollisionMesh.create(Mesh.createBox()) O = CollisionShape.createMesh(COLLISION_MESH) "
                  "OTHER = CollisionShape.createMesh(CollisionMesh.create(Mesh.createSphere(1)))",
     "base = 'CollisionShape'"},
    {"RigidBody",
     "WORLD = DynamicsWorld.create() SHAPE = CollisionShape.createSphere(1) O = RigidBody.create(WORLD, SHAPE, 'dynamic', 1, 0) "
     "O:setMaterial(PhysicsMaterial.create(WORLD)) OTHER = RigidBody.create(WORLD, SHAPE, 'static', 0, 0) "
     "MATERIAL = PhysicsMaterial.create(WORLD)",
     "arguments = {create = {{WORLD, SHAPE, 'dynamic', 1, 0}, {WORLD, SHAPE, 'static', 0, 0}}, setMaterial = {{O, MATERIAL}},"
     "  setBodyFlag = {{O, 'DisableGravity', true}}, __newindex = {{O, 'Mass', 2}, {O, 'Material', MATERIAL}}}"},
    {"PhysicsMaterial", "WORLD = DynamicsWorld.create() O = PhysicsMaterial.create(WORLD) OTHER = PhysicsMaterial.create(WORLD)",
     "arguments = {create = {{WORLD}}, __newindex = {{O, 'Restitution', 0.5}}}"},
    {"CharacterController",
     "WORLD = DynamicsWorld.create() SCENE = Scene.createSimpleScene() NODE = SCENE:addNode() "
     "O = CharacterController.create(WORLD, NODE, 1, 2) OTHER = CharacterController.create(WORLD, SCENE:addNode(), 1, 2)",
     "arguments = {create = {{WORLD, NODE, 1, 2}}, move = {{O, VEC}, {O, VEC, {}}}}"},
    {"AudioEngine", "O = AudioEngine.active() OTHER = O AUDIO_WORLD = AudioWorld.create() LISTENER = AudioListener.create()",
     "arguments = {render = {{O, AUDIO_WORLD, LISTENER}}}"},
    {"AudioWorld", "O = AudioWorld.create() OTHER = AudioWorld.create()", ""},
    {"Sample", "O = Sample.load('tone.wav') OTHER = Sample.load('tone.wav')",
     "arguments = {load = {{'tone.wav'}}, getSampleByFilename = {{'tone.wav'}}}"},
    {"SoundSource",
     "AUDIO_WORLD = AudioWorld.create() O = SoundSource.create(AUDIO_WORLD) SCENE = Scene.createSimpleScene() "
     "NODE = SCENE:addNode() NODE:setSoundSource(O) OTHER = SoundSource.create(AUDIO_WORLD) SAMPLE = Sample.load('tone.wav')",
     "arguments = {create = {{AUDIO_WORLD}}, play = {{O, SAMPLE, false}}, playStream = {{O, 'tone.wav'}},"
     "  __newindex = {{O, 'Volume', 0.5}}}"},
    // The core classes.
    {"FileSystem", "O = ArchiveFileSystem.create('pack.daf') OTHER = ArchiveFileSystem.create('pack.daf') "
                   "DATE = FileDate.createFromUnixTime(1000000) FileSystem.copyFile('pack.daf', 'doomed.daf')",
     "arguments = {mount = {{O}}, unmount = {{O}}, fileExists = {{'rock.dds'}}, fileLength = {{'rock.dds'}},"
     "  fileDate = {{'rock.dds'}}, readFile = {{'rock.dds'}}, setCurrentDirectory = {{'.'}},"
     "  copyFile = {{'pack.daf', 'copied.daf'}}, moveFile = {{'copied.daf', 'moved.daf'}}, deleteFile = {{'doomed.daf'}},"
     "  createPath = {{'made/path'}}, setFileDate = {{'pack.daf', DATE}}, findFiles = {{'.', '*'}, {'.', '*', true}},"
     "  getFileExtension = {{'a/b.c'}}, getPath = {{'a/b.c'}}, stripPath = {{'a/b.c'}}, stripExtension = {{'a/b.c'}},"
     "  splitPath = {{'a/b.c'}}, create = {{'pack.daf'}}},"
     "alone = {setCurrentDirectory = 'another folder would move the run away from its files',"
     "  copyFile = 'writes files', moveFile = 'moves files', deleteFile = 'deletes files', createPath = 'makes folders'}"},
    {"ArchiveFileSystem", "O = ArchiveFileSystem.create('pack.daf') OTHER = ArchiveFileSystem.create('pack.daf') "
                          "DATE = FileDate.createFromUnixTime(1000000) FileSystem.copyFile('pack.daf', 'doomed.daf')",
     "base = 'FileSystem', alone = {setCurrentDirectory = 'another folder would move the run away from its files',"
     "  copyFile = 'writes files', moveFile = 'moves files', deleteFile = 'deletes files', createPath = 'makes folders'}"},
    {"InputStream", "O = ByteArrayInputStream.create('input bytes') OTHER = FileInputStream.create('rock.dds')",
     "arguments = {skip = {{O, 2}}, seek = {{O, 3}}, readBytes = {{O, 4}}}"},
    {"FileInputStream", "O = FileInputStream.create('rock.dds') OTHER = FileInputStream.create('rock.dds')",
     "base = 'InputStream', arguments = {create = {{'rock.dds'}}}"},
    {"ByteArrayInputStream", "O = ByteArrayInputStream.create('input bytes') OTHER = ByteArrayInputStream.create('more')",
     "base = 'InputStream', arguments = {create = {{'bytes'}}}"},
    {"OutputStream", "O = ByteArrayOutputStream.create() O:writeBytes('output bytes') OTHER = ByteArrayOutputStream.create()",
     "arguments = {seek = {{O, 1}}, writeBytes = {{O, 'more'}}, writeBool = {{O, true}}}"},
    {"FileOutputStream", "O = FileOutputStream.create('written.bin') O:writeBytes('output bytes') "
                         "OTHER = FileOutputStream.create('other.bin')",
     "base = 'OutputStream', arguments = {create = {{'made.bin'}}}"},
    {"ByteArrayOutputStream", "O = ByteArrayOutputStream.create() O:writeBytes('output bytes') "
                              "OTHER = ByteArrayOutputStream.create()",
     "base = 'OutputStream'"},
    {"FileDate", "O = FileDate.createFromUnixTime(1000) OTHER = FileDate.createFromUnixTime(2000)",
     "arguments = {compare = {{O, OTHER}}, createFromUnixTime = {{1000}}}"},
    {"DirectoryWatcher", "O = DirectoryWatcher.create('.') OTHER = DirectoryWatcher.create('.')",
     "arguments = {create = {{'.'}}}"},
    {"Image", "O = Image.create(4, 4) OTHER = Image.create(2, 2)",
     "arguments = {create = {{4, 4}}, load = {{'sheet.tga'}}, save = {{O, 'saved.png'}}, copy = {{O, 0, 0, 2, 2, OTHER, 0, 0}},"
     "  setPixel = {{O, 1, 1, VEC}}, getPixel = {{O, 1, 1}}, setImageData = {{O, string.rep('p', 64)}}}"},
    {"Profiler", "O = Mesh.createBox() OTHER = O", "arguments = {beginBlock = {{'block'}}}"},
    {"Menu", "O = Menu.create() O:addItem(1, 'first') OTHER = Menu.create()",
     "arguments = {addItem = {{O, 2, 'item'}, {O, 2, 'item', 'Ctrl+X'}}, addSubMenu = {{O, OTHER, 'sub'}},"
     "  enableItem = {{O, 1, false}}}"},
    {"Cursor", "O = Cursor.createSystemCursor('hand') OTHER = Cursor.createSystemCursor('arrow')",
     "arguments = {createSystemCursor = {{'wait'}}, create = {{'sheet.tga', 0, 0}}}"},
};

// The classes whose objects are windows, or need one. Frames are slow to go, so they are
// called with their own argument lists only, and a frame is kept from one setup to the
// next until a call disposes it.
const SweepClass WINDOW_CLASSES[] = {
    {"Frame",
     "if not FRAME or FRAME:isDisposed() then FRAME = Frame.create({width = 64, height = 48}) end "
     "O = FRAME OTHER = O MENU = Menu.create() MENU:addItem(1, 'item') "
     "CURSOR = Cursor.createSystemCursor('hand')",
     "pool = false, arguments = {create = {{{width = 32, height = 32}}}, setTitle = {{O, 'title'}, {O, 1}},"
     "  setMenuBar = {{O, MENU}}, setCursor = {{O, CURSOR}}, showCursor = {{O, true}},"
     "  setMouseMotionMode = {{O, 'normal'}}, hasFocus = {{O}}, hide = {{O}}, getPosition = {{O}}, getSize = {{O}},"
     "  pollEvents = {{O}}, dispose = {{O}}, isDisposed = {{O}}, __gc = {{O}}, __tostring = {{O}}}"},
    {"RenderWindow",
     "if not WINDOW or WINDOW:isDisposed() then WINDOW = Frame.create({width = 64, height = 48}) end "
     "O = RenderWindow.create(WINDOW) OTHER = RenderWindow.create(WINDOW)",
     "pool = false, arguments = {create = {{WINDOW}}, dispose = {{O}}, isDisposed = {{O}}, __gc = {{O}}, __tostring = {{O}}}"},
};

// What a failed program says about the call it was in: the sweep names each call first.
char currentCall[512] = "";

// Called while the program is going down, so it relies on nothing but the character array: the Lua
// state may be in the middle of a call. An empty array means that no sweep is under way, and then
// nothing is said, so a failure in some other test is not blamed on a call that ended long before.
void sayWhereItFailed() {
    if (currentCall[0]) {
        fprintf(stderr, "\nthe lifetime sweep was calling %s\n", currentCall);
        // The process is about to end without a normal exit, so the text is pushed out here and
        // not left to the runtime's closing of its streams.
        fflush(stderr);
    }
}

// Windows calls this for an exception that no handler took, such as an access violation after a
// method followed a pointer into freed memory. It only reports; what happens to the process is
// decided by the value it returns.
LONG WINAPI reportFault(EXCEPTION_POINTERS* exception) {
    // The address is that of the instruction that failed, not of the memory it touched. An access
    // violation prints the code 0xc0000005.
    fprintf(stderr, "\nfault 0x%08lx at %p\n", exception->ExceptionRecord->ExceptionCode,
            exception->ExceptionRecord->ExceptionAddress);
    sayWhereItFailed();
    // Passes the exception on to the system's usual handling, so the program still ends as a
    // crash. Claiming it as handled would hide the fault from whatever started the tests.
    return EXCEPTION_CONTINUE_SEARCH;
}

// Reached when something calls abort, as the poisoning heap does on a block freed twice. Returning
// does not cancel the abort: the runtime ends the process once the handler is done, so this is the
// last chance to name the call.
void reportAbort(int) { sayWhereItFailed(); }

// sweep.at(text): names the call under way.
int sweepAt(lua_State* L) {
    // The text is copied because Lua's string may be collected once this function returns, while
    // the name is needed until the next sweep.at. A longer text is cut to 511 characters plus the
    // terminator. It is passed through "%s" since it holds argument values, where a percent sign
    // would otherwise be read as a format.
    snprintf(currentCall, sizeof currentCall, "%s", luaL_checkstring(L, 1));
    return 0;
}

// sweep.waiting(): the number of objects that wait for their release.
int sweepWaiting(lua_State* L) {
    // SWEEP asks after an armed call and the full collection that follows it, when the finalizers
    // have run and the call is over. Any number but 0 then means that an object was disposed and
    // its release was put off without being made up for.
    lua_pushinteger(L, waitingObjectCount());
    return 1;
}

// sweep.engineSystems(): the handle of the run's engine, which scripts of a run without a
// window cannot make.
int sweepEngineSystems(lua_State* L) {
    // The setup of the EngineSystems row asks for this before each call, because the armed call
    // before it disposed the handle that O held. The row uses the same handle as OTHER, there
    // being one engine in the run.
    pushExistingOrNew(L, theEngineSystems);
    return 1;
}

// sweep.skeleton(): a new skeleton, which only models with skins give scripts otherwise.
int sweepSkeleton(lua_State* L) {
    // Declared outside the lambda because the handle is pushed after the lambda has returned. Only
    // the construction, which can throw a C++ exception, runs inside catchAndRaise.
    engine::Skeleton* skeleton = nullptr;
    catchAndRaise(L, [&] { skeleton = new engine::Skeleton; });
    // Each call wraps a new skeleton, so O and OTHER of the Skeleton row are separate objects, and
    // disposing one says nothing about the other.
    pushCounted(L, skeleton);
    return 1;
}

// Values and helpers that the setups and argument lists share, beside the shapes and
// matrices of SHAPES_AND_MATRICES.
const char SHARED_VALUES[] = R"lua(
VEC = {1, 2, 3, 4}
function numbers(n) local t = {} for i = 1, n do t[i] = i % 7 end return t end
-- A node of the scene with a mesh entity, a rigid body and a sound source, whose handles
-- are dropped: the node's getters must make them.
function furnishedNode(scene)
  local node = scene:addNode()
  node:setName('o')
  node:setRenderEntity(MeshEntity.create(Mesh.createBox()))
  local world = DynamicsWorld.create()
  node:setRigidBody(RigidBody.create(world, CollisionShape.createSphere(1), 'dynamic', 1, 0))
  node:setSoundSource(SoundSource.create(AudioWorld.create()))
  return node
end
)lua";

// Gives the generated tests readable names in place of indexes, so that one class can be run
// alone: the Mesh row ends in /Mesh. gtest refuses two equal names within one instantiation, which
// also catches a row entered twice in the same table.
std::string nameOf(const testing::TestParamInfo<SweepClass>& info) { return info.param.name; }

// gtest finds this by the type's namespace when it prints a parameter in listings and failure
// messages. Without it the struct would be shown as raw bytes, that is as three pointers whose
// values can change from one run of the program to the next.
void PrintTo(const SweepClass& c, std::ostream* out) { *out << c.name; }

// Gives each row a script run of its own, so that objects, globals and damage left by one class do
// not reach the next. The run and its in-memory files come from EngineScript; this class adds the
// folder, the files the rows name, the sweep table and the Lua driver. SetUp defines the rows of
// both tables whichever class is tested, since a row may borrow the argument lists of another.
class LifetimeSweep : public testing_support::EngineScript, public testing::WithParamInterface<SweepClass> {
protected:
    void SetUp() override {
        // Without the poisoning heap, a read of freed memory would often still find the old values
        // and the sweep would pass without having tested much. A fatal failure here also keeps
        // gtest from running the test body.
        ASSERT_TRUE(poison_heap::installed());
        // The current directory belongs to the whole process, so it is saved before the change and
        // put back in TearDown; the tests that follow would otherwise start in a folder that is
        // gone.
        previousDirectory = core::getCurrentDirectory();
        core::setCurrentDirectory(folder.path().c_str());
        // The archive is a file in the folder, not one of the in-memory files. The FileSystem rows
        // open it by name as O and OTHER, and copy it to doomed.daf in each setup, so that
        // deleteFile has something to delete in the armed call as well as in the plain one.
        folder.write("pack.daf", testing_support::ArchiveWriter::build({}, ""));
        addFiles();
        core::mount(&written);
        drawing.reset(new testing_support::RecordingImmediateMode);
        // The immediate mode is reached through static functions, so its state can outlast the
        // test that set it. It starts afresh here, with the size that the window rows give their
        // frames.
        engine::ImmediateMode::resetState(64, 48);
        // This filter and the signal handler below are set for the whole process and stay in place
        // after the test. They do no harm to other tests' reports: TearDown empties currentCall,
        // and with it empty neither of them names a call.
        SetUnhandledExceptionFilter(reportFault);
        signal(SIGABRT, reportAbort);

        // The table stays on the stack while the loop fills it. Pushing a function moves it to
        // index -2, lua_setfield takes the function off again, and lua_setglobal at the end takes
        // the table, so the stack is left as it was found.
        lua_newtable(run.L);
        const luaL_Reg functions[] = {{"at", sweepAt},
                                      {"waiting", sweepWaiting},
                                      {"engineSystems", sweepEngineSystems},
                                      {"skeleton", sweepSkeleton}};
        // Walks the array by its own size, so the list needs no closing pair of null pointers, as
        // luaL_register would. A function added to the list is registered without further change.
        for (const luaL_Reg& function : functions) {
            lua_pushcfunction(run.L, function.func);
            lua_setfield(run.L, -2, function.name);
        }
        // Setups call sweep.engineSystems and sweep.skeleton, and SWEEP itself calls sweep.at and
        // sweep.waiting. They look the table up when they run, so it has to be in place before the
        // first SWEEP and not before the driver is loaded.
        lua_setglobal(run.L, "sweep");
        // What the chunks from here on share must be global, since a local ends with its chunk.
        // The shapes, the matrices and VEC are read by the specs and the argument pool each time
        // those are evaluated.
        ok(testing_support::SHAPES_AND_MATRICES);
        ok(SHARED_VALUES);
        // The driver begins by turning LuaJIT's compiler off. Compiled code may leave out an
        // allocation altogether, while the sweep counts on the allocations inside a call to run
        // the collector.
        ok(LIFETIME_SWEEP_DRIVER);
        // Must come before the rows, which each store an entry in it. The driver loaded above only
        // reads it once SWEEP is called.
        ok("CLASSES = {}");
        // All rows are defined though the test sweeps one of them: Camera needs the spec of Node,
        // and RigidBody needs none, but the fixture does not tell them apart. Defining a row only
        // compiles its two functions, so it makes no objects and costs little.
        for (const SweepClass& c : SWEEP_CLASSES) {
            defineClass(c);
        }
        // No window opens here. Frame.create stands inside the setups, which run when SWEEP is
        // given the name of a window class.
        for (const SweepClass& c : WINDOW_CLASSES) {
            defineClass(c);
        }
    }
    // The run has to be ended here and not left to the destructors. It is a member of the base
    // class, so it would outlive the folder, the written files and the recorder declared in this
    // class, and the objects its scripts still hold could be let go after the things they use.
    void TearDown() override {
        run.end();
        // Dropped only after the run has ended, so that anything drawn or released while the
        // script's last objects go still finds it.
        drawing.reset();
        // Done while the folder still exists: it is a member, removed after TearDown, and by then
        // the process should no longer be standing in it.
        core::setCurrentDirectory(previousDirectory.c_str());
        // SWEEP clears the name itself when it finishes, but an error that leaves it, from a setup
        // for example, skips that step.
        currentCall[0] = 0;
    }

    // Builds the Lua source of one entry from the row's text. MeshCDF becomes CLASSES['MeshCDF'] =
    // {setup = function() MESH = ... end, spec = function() return {arguments = {create =
    // {{MESH}}}} end}. The text goes in as it stands, so setup must be whole statements and spec
    // must be the inside of a table constructor, with brackets balanced. As all rows are defined
    // for each test, a syntax error in one row shows up in the tests of all the classes.
    void defineClass(const SweepClass& c) {
        ok(std::string("CLASSES['") + c.name + "'] = {setup = function() " + c.setup + " end, spec = function() return {" +
           c.spec + "} end}");
    }

    // Provides the files that the rows load. Models and animations are stored under their native
    // names while the scripts ask for the source names: Model.load('models/shed.obj') is served by
    // models/shed.model, and anims/wave.fbx by anims/wave.animation. A row that loads a new asset
    // needs its native file added here. An engine must exist when this is called, because
    // modelFile makes renderable meshes.
    void addFiles() {
        files.add("models/shed.model", testing_support::modelFile());
        // The same content under a second name, so that O and OTHER of the Model row come from
        // different files.
        files.add("models/barn.model", testing_support::modelFile());
        files.add("anims/wave.animation", testing_support::animationFile("wave", 10));
        files.add("anims/walk.animation", testing_support::animationFile("walk", 4));
        // The header and the data have to agree on the number of levels. A 16 by 16 image has five
        // down to a single pixel: 16, 8, 4, 2 and 1. DXT1 stores blocks of 4 by 4 pixels in 8
        // bytes, and a smaller level still takes a whole block, so the levels hold 128 + 32 + 8 +
        // 8 + 8 = 184 bytes.
        files.add("rock.dds", testing_support::ddsFile(testing_support::DdsHeaderFields().size(16, 16).levels(5),
                                                       testing_support::dxt1Levels(16, 5)));
        // The first material is the one that getMaterial(1) and findMaterial('cobble') ask for. It
        // names a texture, so loading the library brings in a second kind of object that the
        // material has to hold on to.
        files.add("stones.mat", "material { Name = \"cobble\", DiffuseMap = \"rock.dds\" }\n"
                                "material { Name = \"slate\", Glossiness = 2 }\n");
        files.add("effects/spark.ps", "emitter { BlendMode = \"Additive\", EmissionRate = 5 }");
        files.add("tone.wav", testing_support::WavWriter::pcm16(std::vector<int16_t>(64, 1000), 1, 22050));
        testing_support::addFontFiles(files);
    }

    // Declared before the other members, so it is destroyed after them: the folder outlasts
    // whatever they might still have open in it.
    testing_support::TempDir folder;
    core::String previousDirectory;
    // Where the streams and savers write.
    testing_support::MemoryFileSystem written{true};
    // Held by pointer so that SetUp and TearDown decide when it comes and goes, instead of it
    // living as long as the fixture.
    std::unique_ptr<testing_support::RecordingImmediateMode> drawing;
};

// Runs the driver for one class and turns what it returns into gtest failures. SWEEP returns two
// values: a table of failure texts, below, and a line of counts, on top of the stack.
TEST_P(LifetimeSweep, EveryFunctionEndsWellWhenAFinalizerDisposesItsObjects) {
    const SweepClass& c = GetParam();
    lua_State* L = run.L;
    lua_getglobal(L, "SWEEP");
    lua_pushstring(L, c.name);
    // An error that SWEEP does not catch ends the sweep of this class, for example one raised by a
    // setup; there is then a single message on the stack in place of the two results. Errors of
    // the swept calls do not come this way, as the driver makes those calls through its own pcall.
    ASSERT_EQ(lua_pcall(L, 1, 2, 0), 0) << lua_tostring(L, -1);
    endNativeCalls(L);
    // Printed for a passing class too, because the last number tells how much the pass is worth: a
    // call that allocates nothing is counted as armed, but its finalizer runs only after it, in
    // the final collection.
    printf("%s\n", lua_tostring(L, -1));
    const int failures = static_cast<int>(lua_objlen(L, -2));
    for (int i = 1; i <= failures; ++i) {
        // The table is at -2 because the line of counts lies above it. The pop at the end of each
        // round takes the message off, which keeps that index right for the next one.
        lua_rawgeti(L, -2, i);
        // Not fatal, so all the failures of the class are reported in one run. The text is copied
        // into gtest's message before the pop lets Lua collect it.
        ADD_FAILURE() << lua_tostring(L, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 2);
    // What the program freed last still waits in the quarantine: it is checked too.
    const poison_heap::Finding finding = poison_heap::checkQuarantine();
    // A size of 0 stands for no finding. This check comes once, after all the calls of the class,
    // so a finding here cannot say which call did the writing; narrowing the row's argument lists
    // does.
    EXPECT_EQ(finding.blockSize, 0u) << "a block of " << finding.blockSize << " bytes was written after it was freed";
}

INSTANTIATE_TEST_SUITE_P(Classes, LifetimeSweep, testing::ValuesIn(SWEEP_CLASSES), nameOf);
INSTANTIATE_TEST_SUITE_P(Windows, LifetimeSweep, testing::ValuesIn(WINDOW_CLASSES), nameOf);

// A scene that only its node keeps in use: scripts hold no handle of it, so the
// collector finalizes it during the next call on the node, at the first allocation. The
// call must work on the node, still there until it returns, or raise; then the node's
// handle reads as disposed. (The sweep makes every Node function meet this.)
class SceneHeldThroughItsNode : public testing_support::EngineScript {};

// Each case gets a new scene and node, drops the last reference to the scene, and makes one call
// on the node with the collector set to run a whole cycle at each allocation. Everything the C++
// side checks is left in Lua globals, which run.eval reads back as text.
TEST_F(SceneHeldThroughItsNode, NodeCallsWorkOrRaiseWhileTheSceneGoes) {
    // The scene is returned beside the node so that the caller can hold it through the last full
    // collection and then drop it at a moment of its own choosing. The three children and the
    // position give the cases below something to count and compare.
    ok("function orphan() local s = Scene.createSimpleScene() local n = s:addNode() n:setName('orphan') "
       "  for i = 1, 3 do s:createMesh(Mesh.createBox()):addTo(n) end "
       "  n:setPosition(1, 2, 3) return n, s end");
    struct Case {
        // A Lua expression, which gets "return " put in front of it. Text that starts with "n:set"
        // is taken as it is and must bring its own return, because a setter's result would say
        // nothing: the last case becomes function() n:setName(12345) return n:getName() end.
        const char* call;
        const char* result;  // when the call works
    };
    // Results are compared as text. The world position has a fourth component, 0, after the three
    // that were set, hence "1 2 3 0". The last case passes a number as the name because it must
    // first be turned into text, which gives the setter an allocation that a ready string would
    // not need.
    const Case cases[] = {
        {"n:getName()", "orphan"},
        {"#n:getChildren()", "3"},
        {"table.concat(n:getWorldPosition(), ' ')", "1 2 3 0"},
        {"n:findNode('orphan'):getName()", "orphan"},
        {"n:setName(12345) return n:getName()", "12345"},
    };
    // The order inside the chunk matters. The function f is made before the full collection, since
    // making a closure allocates and could let the scene go too early; between s = nil and the
    // call nothing else is created. The collector's settings are put back afterwards so that the
    // checks below run under ordinary conditions.
    for (const Case& c : cases) {
        // The scene's last reference goes after the last full cycle, and every allocation
        // from then on runs a whole cycle.
        ok(std::string("n, s = orphan() local f = function() ") + (strncmp(c.call, "n:set", 5) ? "return " : "") +
           c.call +
           " end "
           "collectgarbage('setpause', 0) collectgarbage('setstepmul', 10000000) collectgarbage('collect') "
           "s = nil "
           "worked, result = pcall(f) "
           "goneInside = n:isDisposed() "
           "collectgarbage('setpause', 200) collectgarbage('setstepmul', 200) collectgarbage('collect')");
        // Read straight after the pcall, before the final collection. If it is false the scene
        // outlived the call, and the case has not tested what it is for, whatever the call
        // returned.
        EXPECT_EQ(run.eval("goneInside"), "true") << c.call;
        // Both endings are allowed, as it depends on where the first allocation falls: n:getName()
        // may have its text already and return "orphan", or it may find the node disposed and
        // raise. A wrong value, or an error of another kind, fails.
        if (run.eval("worked") == "true") {
            EXPECT_EQ(run.eval("result"), c.result) << c.call;
        } else {
            // A plain search, so the brackets are matched as characters. The message also carries
            // the position in the script, which is why it is not compared whole.
            EXPECT_NE(run.eval("result").find("(object disposed)"), std::string::npos) << c.call;
        }
        // The global n still holds the handle after the scene and its nodes are gone, so it can be
        // asked, and has to answer from its own state without touching the node.
        EXPECT_EQ(run.eval("n:isDisposed()"), "true") << c.call;
        // Checked for calls that raised as well: an error that leaves a call must not strand the
        // objects whose release was put off during it.
        EXPECT_EQ(waitingObjectCount(), 0) << c.call;
    }
}

// Every class that the run registers has its row in the tables, and every row a class.
TEST(LifetimeSweepTable, CoversEveryRegisteredClass) {
    // A run of its own, without the sweep's fixture: the classes are registered as it is made, and
    // nothing else is needed to read their names.
    testing_support::ScriptRunState run;
    std::set<std::string> registered;
    lua_State* L = run.L;
    // A nil key starts the walk through the registry. In each round the key lies at -2 and its
    // value at -1, and the key has to stay on the stack for the next lua_next.
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX)) {
        // The type is asked for exactly, because lua_isstring accepts numbers too and lua_tostring
        // would then change a number key in place, which confuses lua_next.
        if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1)) {
            // Once this field is pushed the table has moved to -2, where the next line looks for
            // it. After both, the stack from the top is baseclass, type, the table and the key, so
            // the key is found at -4.
            lua_getfield(L, -1, "type");
            lua_getfield(L, -2, "baseclass");
            // The registry also holds tables that are not script classes. A class is recognised by
            // its type field, which repeats the key it is stored under, and by a baseclass table.
            // The string check comes first, so strcmp is not handed a null pointer.
            if (lua_isstring(L, -2) && lua_istable(L, -1) && strcmp(lua_tostring(L, -2), lua_tostring(L, -4)) == 0) {
                registered.insert(lua_tostring(L, -4));
            }
            // Takes off the two fields whether or not the table was a class; the pop after it
            // takes the value and leaves the key.
            lua_pop(L, 2);
        }
        lua_pop(L, 1);
    }
    std::set<std::string> swept;
    for (const SweepClass& c : SWEEP_CLASSES) {
        swept.insert(c.name);
    }
    for (const SweepClass& c : WINDOW_CLASSES) {
        swept.insert(c.name);
    }
    // Comparing whole sets works both ways: a newly registered class without a row fails, and so
    // does a row whose class was renamed or removed. gtest prints both sets, which shows the name
    // that differs.
    EXPECT_EQ(swept, registered);
    // The class lists of the registrars are among them.
    for (int i = 0; i < ENGINE_CLASS_COUNT; ++i) {
        // Guards the search above. If it stopped recognising some class and the row were missing
        // as well, the two sets would still be equal; the registrars' own list shows the gap. In a
        // set the count is 1 when the name is there and 0 when it is not.
        EXPECT_EQ(registered.count(ENGINE_CLASSES[i]->name), 1u) << ENGINE_CLASSES[i]->name;
    }
    for (int i = 0; i < CORE_CLASS_COUNT; ++i) {
        EXPECT_EQ(registered.count(CORE_CLASSES[i]->name), 1u) << CORE_CLASSES[i]->name;
    }
}

} // namespace
