// A game run through the host's own main loop for many frames, in which finalizers
// dispose objects inside the engine's calls, errors leave calls while objects wait for
// their release, and scenes that only their nodes keep go while a node call is under
// way. The counted objects must not grow from frame to frame, no object may wait for its
// release between frames, everything must be let go when the run ends, and the program's
// poisoning heap, which aborts on a block freed twice, must see no write after a free.
#include "EngineScript.h"
#include "GameFiles.h"

#include "support/PoisonHeap.h"
#include "support/TempDir.h"

#include "host/Application.h"
#include "host/LuaObject.h"
#include "host/ScriptRun.h"

#include "engine/EngineSystems.h"
#include "engine/Renderer.h"

#include "core/src/Ref.h"
#include "core/src/System.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the run held at a point the script marked.
struct Sample {
    std::string label;
    int countedObjects;
    int waitingObjects;
};

std::vector<Sample> samples;
std::vector<std::string> failures;

// soak.sample(label): records what the run holds (a native call of its own: objects
// that waited for the calls before it are released at its start).
int soakSample(lua_State* L) {
    const char* label = luaL_checkstring(L, 1);
    catchAndRaise(L, [&] { samples.push_back({label, core::refCounts.count(), waitingObjectCount()}); });
    return 0;
}

// soak.fail(message): records a failure of the script.
int soakFail(lua_State* L) {
    const char* message = luaL_checkstring(L, 1);
    catchAndRaise(L, [&] { failures.push_back(message); });
    return 0;
}

// Gives every run the global table soak.
void registerProbe(lua_State* L) {
    const luaL_Reg probe[] = {{"sample", soakSample}, {"fail", soakFail}, {nullptr, nullptr}};
    luaL_register(L, "soak", probe);
    lua_pop(L, 1);
}

// The game. Each frame runs a few episodes, each a call made while something is set to
// happen at the first allocation inside it, with the collector running a whole cycle at
// every allocation; between the episodes the collector runs as a game sets it, often.
const char GAME_SCRIPT[] = R"lua(
function vec(x, y, z, w) return {x or 0, y or 0, z or 0, w or 0} end
mat = {create = function(x, y, z, w) return {x = x, y = y, z = z, w = w} end}

local FRAMES = 240
local SAMPLES = {[20] = 'early', [120] = 'middle', [FRAMES] = 'late'}

local plainVec = vec
local function raisingVec() error('no vectors today') end

local function check(condition, what)
  if not condition then error(what, 2) end
end

-- Set when a finalizer of an episode runs.
local fired

-- Runs prepare after the last full cycle (it plants a finalizer or drops the last
-- reference to something), then call, with a whole cycle at every allocation. The
-- finalizer must run inside the call: an episode whose finalizer ran elsewhere tests
-- nothing.
local function forced(prepare, call)
  collectgarbage('setpause', 0)
  collectgarbage('setstepmul', 10000000)
  collectgarbage('collect')
  fired = false
  prepare()
  local early = fired
  local ok, message = pcall(call)
  local inside = fired and not early
  collectgarbage('setpause', 50)
  collectgarbage('setstepmul', 400)
  vec = plainVec
  check(inside, 'the finalizer ran inside the call')
  return ok, message
end

-- A prepare that leaves a finalizer to run act.
local function finalizer(act)
  return function()
    local p = newproxy(true)
    getmetatable(p).__gc = function() fired = true pcall(act) end
  end
end

-- A prepare whose finalizer plants itself again until the nth allocation, where it runs
-- act: the call is further on by then.
local function finalizerAt(n, act)
  local function plant()
    getmetatable(newproxy(true)).__gc = function()
      n = n - 1
      if n > 0 then plant() else fired = true pcall(act) end
    end
  end
  return plant
end

-- A prepare that drops the only reference to what holder[1] holds; a finalizer with
-- nothing to do, planted first, tells when the cycle that collects it ran.
local function dropping(holder, also)
  return function()
    finalizer(function() end)()
    holder[1] = nil
    if also then also() end
  end
end

local frames = 0
local box = Mesh.createBox()
local camera = Camera.create(1, 1, 0.1, 100)
local lasting = Scene.createSimpleScene()
local renderer

-- A scene made and left to the node it returns.
local function orphanNode()
  local scene = Scene.createSimpleScene()
  local node = scene:addNode()
  node:setName('orphan')
  for i = 1, 4 do scene:createMesh(box):addTo(node) end
  return node, scene
end

local episodes = {
  -- The mesh goes while its vertices are copied out.
  function()
    local mesh = Mesh.createSphere(2)
    local count = mesh:getNumVertices() * 3
    local ok, result = forced(finalizer(function() mesh:dispose() end), function() return mesh:getVertexArray() end)
    check(not ok or #result == count, 'the whole array is copied')
    collectgarbage('collect')
    check(mesh:isDisposed(), 'the mesh reads as disposed')
  end,
  -- Nodes leave the scene while its query makes their handles.
  function()
    local scene = Scene.createSimpleScene()
    local root = scene:addNode()
    root:setName('root')
    for i = 1, 6 do
      local child = scene:createMesh(box)
      child:setName('child')
      child:addTo(root)
    end
    -- At the box, the table, or one of the handles.
    local ok, found = forced(finalizerAt(frames % 7 + 1, function() scene:removeNode(root, true) end),
                             function() return scene:query('all') end)
    -- The nodes leave at once: the query finds them all, or what is left once they went.
    check(not ok or #found == 7 or #found == 0, 'the query finds the scene as it was or as it is: ' .. #found)
    -- A handle made for a node that left is disposed; none reaches a freed node.
    for _, node in ipairs(ok and found or {}) do
      local name = not node:isDisposed() and node:getName()
      check(not name or name == 'root' or name == 'child', 'a found node is named ' .. tostring(name))
    end
    scene:dispose()
  end,
  -- A scene that only its node keeps goes during a node call.
  function()
    local holder = {}
    local node
    node, holder[1] = orphanNode()
    local ok, name = forced(dropping(holder), function() return node:getName() end)
    check(not ok or name == 'orphan', 'the name is the node\'s')
    collectgarbage('collect')
    check(node:isDisposed(), 'the node went with its scene')
  end,
  -- An error leaves a call while the disposed scene waits: the script's vec raises.
  function()
    local holder = {}
    local node
    node, holder[1] = orphanNode()
    local ok, message = forced(dropping(holder, function() vec = raisingVec end),
                               function() return node:getWorldPosition() end)
    check(ok or tostring(message):find('no vectors today', 1, true) or tostring(message):find('object disposed', 1, true),
          'the error is the vec\'s or the disposal\'s: ' .. tostring(message))
  end,
  -- An error raised by a native call nested inside another, after a finalizer disposed
  -- the outer call's object.
  function()
    local scene = Scene.createSimpleScene()
    local node = scene:addNode()
    -- The metamethod's first allocation (its table) runs the finalizer; an error message
    -- that was made before may need none.
    local rows = setmetatable({}, {__index = function() local made = {} scene:dispose() return node:getName() end})
    local ok = forced(finalizer(function() scene:dispose() end), function() node:setTransform(rows) end)
    check(not ok, 'a disposed node refuses its transform')
  end,
  -- A model and the scene of its copy go while the copy is made.
  function()
    local model = Model.load('models/hut.obj')
    local scene = Scene.createSimpleScene()
    forced(finalizer(function() model:dispose() scene:dispose() end), function() return model:instantiate(scene) end)
    check(model:isDisposed() and scene:isDisposed(), 'the model and the scene read as disposed')
  end,
  -- Materials of an entity go while their handles are made.
  function()
    local entity = MeshEntity.create(box)
    entity:setMaterials({Material.create('a'), Material.create('b'), Material.create('c')})
    local ok, materials = forced(finalizer(function() entity:dispose() end), function() return entity:getMaterials() end)
    check(not ok or #materials == 3, 'every material has its handle')
  end,
  -- A frame drawn while the drawn scene's nodes churn. Drawing a scene allocates nothing
  -- that Lua owns, so no finalizer runs inside it: the churn comes between the frame's
  -- start and its scene.
  function()
    local node = lasting:createMesh(box)
    renderer:beginRender()
    finalizer(function() lasting:removeNode(node) end)()
    collectgarbage('collect')
    renderer:renderScene(lasting, camera)
    renderer:endRender()
  end,
}

local function step()
  frames = frames + 1
  for i = 1, #episodes do
    episodes[(frames + i) % #episodes + 1]()
  end
  -- Scenes left to their nodes, collected whenever the collector gets to them.
  for i = 1, 5 do
    local node = orphanNode()
    pcall(node.getChildren, node)
  end
  if SAMPLES[frames] then
    collectgarbage('collect')
    collectgarbage('collect')
    soak.sample(SAMPLES[frames])
  end
  if frames == FRAMES then
    sys.exit()
  end
end

-- Runs f; an error is reported and ends the run.
local function guarded(f)
  local ok, message = xpcall(f, debug.traceback)
  if not ok then
    soak.fail(message)
    sys.exit()
  end
end

guarded(function()
  window = Frame.create({width = 64, height = 48})
  assert(EngineSystems.create({width = 64, height = 48}))
  renderer = Renderer.active()
  collectgarbage('setpause', 50)
  collectgarbage('setstepmul', 400)
  sys.displayFunc(function() guarded(step) end)
end)
)lua";

} // namespace

TEST(LifetimeSoak, FramesOfDisposalsInsideCallsLeaveNothingBehind) {
    ASSERT_TRUE(poison_heap::installed());
    static bool probeAdded = false;
    if (!probeAdded) {
        addScriptRegistrar(registerProbe);
        probeAdded = true;
    }
    engine::Renderer::registerBackEnd(engine::RENDER_ENGINE_D3D9, testing_support::ScriptRenderer::make);
    testing_support::TempDir folder;
    testing_support::MemoryFileSystem files;
    files.add("init.lua", GAME_SCRIPT);
    const int countedBefore = core::refCounts.count();
    {
        // The model's meshes become renderables of an engine made for the moment.
        engine::RendererConfig config;
        theEngineSystems = new engine::EngineSystems(config, 0, 0);
        files.add("models/hut.model", testing_support::modelFile());
        delete theEngineSystems;
        theEngineSystems = nullptr;
    }
    testing_support::MountScope mounts;
    mounts.only({&files});
    const core::String previous = core::getCurrentDirectory();
    core::setCurrentDirectory(folder.path().c_str());

    {
        Application application;
        application.run();
    }
    core::setCurrentDirectory(previous.c_str());
    testing_support::unregisterScriptEngine();

    for (const std::string& failure : failures) {
        ADD_FAILURE() << failure;
    }
    ASSERT_EQ(samples.size(), 3u);
    for (const Sample& sample : samples) {
        printf("%-7s counted objects %d, waiting %d\n", sample.label.c_str(), sample.countedObjects,
               sample.waitingObjects);
        EXPECT_EQ(sample.waitingObjects, 0) << sample.label;
    }
    // What a frame makes goes with the frame: later samples hold no more than the first.
    EXPECT_LE(samples[1].countedObjects, samples[0].countedObjects);
    EXPECT_LE(samples[2].countedObjects, samples[0].countedObjects);
    // The end of the run let go of everything, and nothing waits.
    EXPECT_EQ(core::refCounts.count(), countedBefore);
    EXPECT_EQ(waitingObjectCount(), 0);
    const poison_heap::Finding finding = poison_heap::checkQuarantine();
    EXPECT_EQ(finding.blockSize, 0u) << "a block of " << finding.blockSize << " bytes was written after it was freed";
}
