// Script code that runs inside a binding: the metamethods of a table argument's fields,
// the scripts' vec and mat.create that make the values going out, and finalizers, which
// the collector runs at any allocation. Each may dispose the very object the binding
// works on; the call must then see "object disposed" or finish with the values it had,
// never reach the freed object.
#include "EngineScript.h"

#include <string>

using testing_support::EngineScript;

namespace {

class ScriptCodeInsideBindings : public EngineScript {
protected:
    void SetUp() override {
        // hostile(fields, act): a table whose fields are those of fields, read through
        // __index, which runs act at the first read.
        // armVec(act): the next call of vec runs act first.
        // show(v): a value as text, tables by their sorted keys, for comparisons.
        ok("function hostile(fields, act) "
           "  return setmetatable({}, {__index = function(t, k) "
           "    if act then local a = act act = nil a() end return fields[k] end}) "
           "end "
           "function armVec(act) "
           "  local plain = vec "
           "  vec = function(...) vec = plain act() return plain(...) end "
           "end "
           "function show(v) "
           "  if type(v) ~= 'table' then return tostring(v) end "
           "  local keys = {} for k in pairs(v) do keys[#keys + 1] = k end "
           "  table.sort(keys, function(a, b) return tostring(a) < tostring(b) end) "
           "  local parts = {} for _, k in ipairs(keys) do parts[#parts + 1] = tostring(k) .. '=' .. show(v[k]) end "
           "  return '{' .. table.concat(parts, ' ') .. '}' "
           "end");
        ok(testing_support::SHAPES_AND_MATRICES);
    }
};

} // namespace

TEST_F(ScriptCodeInsideBindings, TableArgumentsAreReadBeforeTheHandles) {
    struct Case {
        const char* setup;
        const char* call;
        const char* result;
    };
    const char* const scene = "s = Scene.createSimpleScene() n = s:addNode()";
    const Case cases[] = {
        {scene, "s:query('box', hostile(BOX, function() s:dispose() end))",
         "test:1: calling 'query' on bad self (object disposed)"},
        {scene, "s:query('sphere', hostile(SPHERE, function() s:dispose() end))",
         "test:1: calling 'query' on bad self (object disposed)"},
        {scene, "s:query('ray', hostile(RAY, function() s:dispose() end))",
         "test:1: calling 'query' on bad self (object disposed)"},
        {"w = DynamicsWorld.create()", "w:raycastAnyShape(hostile(RAY, function() w:dispose() end), 100)",
         "test:1: calling 'raycastAnyShape' on bad self (object disposed)"},
        {scene, "n:setTransform(hostile(M43, function() s:dispose() end))",
         "test:1: calling 'setTransform' on bad self (object disposed)"},
        {scene, "n:setTransform(hostile(M43, function() s:removeNode(n) end))",
         "test:1: calling 'setTransform' on bad self (object disposed)"},
        {scene, "n:setRotation(hostile(M3, function() s:dispose() end))",
         "test:1: calling 'setRotation' on bad self (object disposed)"},
        {scene, "n:rotate(hostile(M3, function() s:removeNode(n) end))",
         "test:1: calling 'rotate' on bad self (object disposed)"},
        {scene, "n:transform(hostile(M43, function() s:dispose() end))",
         "test:1: calling 'transform' on bad self (object disposed)"},
        {"c = Camera.create(1, 1, 1, 10)", "c:setTransform(hostile(M43, function() c:dispose() end))",
         "test:1: calling 'setTransform' on bad self (object disposed)"},
        {"c = Camera.create(1, 1, 1, 10)", "c:setProjectionMatrix(hostile(M4, function() c:dispose() end))",
         "test:1: calling 'setProjectionMatrix' on bad self (object disposed)"},
        {"m = Mesh.createBox()", "m:transform(hostile(M43, function() m:dispose() end))",
         "test:1: calling 'transform' on bad self (object disposed)"},
        {"m = Mesh.createBox()", "m:rotate(hostile(M3, function() m:dispose() end))",
         "test:1: calling 'rotate' on bad self (object disposed)"},
        {"m = Mesh.createBox()", "m:raycast(hostile(RAY, function() m:dispose() end), false)",
         "test:1: calling 'raycast' on bad self (object disposed)"},
        {"e = MeshEntity.create(Mesh.createBox())", "e:setManualBounds(hostile(BOX, function() e:dispose() end))",
         "test:1: calling 'setManualBounds' on bad self (object disposed)"},
    };
    for (const Case& c : cases) {
        ok(c.setup);
        EXPECT_EQ(run.run(c.call), c.result) << c.call;
    }
    // Script code that leaves the object alive: the call works on what is there.
    ok("s = Scene.createSimpleScene() a = s:createMesh(Mesh.createBox()) b = s:createMesh(Mesh.createBox())");
    EXPECT_EQ(run.eval("#s:query('box', hostile(BOX, function() s:removeNode(a) end))"), "1");
    ok("n = s:addNode() n:setTransform(hostile(M43, function() end))");
    EXPECT_EQ(run.eval("show(n:getPosition())"), "{1=4 2=5 3=6 4=0}");
}

TEST_F(ScriptCodeInsideBindings, ValuesGoingOutAreCopiedBeforeTheScriptsConstructorsRun) {
    struct Case {
        const char* setup;
        const char* value;
        // Disposes the object and makes another of its kind, which may take its memory.
        const char* act;
    };
    const Case cases[] = {
        {"c = Camera.create(1, 1, 1, 10)", "c:getProjectionMatrix()", "c:dispose() other = Camera.create(2, 0.5, 3, 1000)"},
        {"c = Camera.create(1, 1, 1, 10)", "c:getInverseProjectionMatrix()",
         "c:dispose() other = Camera.create(2, 0.5, 3, 1000)"},
        // The box's half size is read after its centre is made.
        {"m = Mesh.createBox(1, 2, 3)", "m:getBoundingBox()", "m:dispose() other = Mesh.createBox(7, 8, 9)"},
    };
    for (const Case& c : cases) {
        ok(std::string(c.setup) + " acted = false");
        const std::string expected = run.eval(std::string("show(") + c.value + ")");
        ok(std::string("armVec(function() acted = true ") + c.act + " end)");
        EXPECT_EQ(run.eval(std::string("show(") + c.value + ")"), expected) << c.value;
        EXPECT_EQ(run.eval("acted"), "true") << c.value;
    }
}

TEST_F(ScriptCodeInsideBindings, AFinalizerRunWhileAResultIsMadeFindsTheObjectStillInUse) {
    // summary(t): a long array as its length and sum.
    ok("function summary(t) local sum = 0 for i = 1, #t do sum = sum + t[i] end return #t .. ' ' .. sum end");
    for (const char* value : {"m:getVertexArray()", "m:getNormalArray()", "m:getIndices()"}) {
        // Big enough that a freed array's memory goes back to the system.
        ok("m = Mesh.createSphere(6)");
        const std::string expected = run.eval(std::string("summary(") + value + ")");
        // The finalizer is left unreachable with the collector set to finish a whole
        // cycle at the next allocation, which is the one that makes the result; if it
        // has not run by the end of the call, the last collection runs it.
        ok("local p = newproxy(true) getmetatable(p).__gc = function() m:dispose() end "
           "collectgarbage('setpause', 0) collectgarbage('setstepmul', 10000000) collectgarbage('collect') "
           "p = nil "
           "result = " + std::string(value) + " "
           "collectgarbage('setpause', 200) collectgarbage('setstepmul', 200) collectgarbage('collect')");
        EXPECT_EQ(run.eval("summary(result)"), expected) << value;
        EXPECT_EQ(run.eval("m:isDisposed()"), "true") << value;
    }
}
