// dispose() acts at once wherever a script runs, when no native call under way holds the
// object: at the top level, in a coroutine after a native call ended in a caught error,
// in a coroutine inside such a coroutine, in a module that require runs, in a file that
// dofile runs, and in script code that a native call runs (the scripts' vec called by a
// getter, a matrix argument's __index, print's __tostring). The guide's save snippet
// (write, dispose to close, read back) must find its whole file in every place, and
// objects made and disposed by the thousand in one place must not pile up there.
#include "support/ScriptRunState.h"
#include "support/TempDir.h"

#include "host/LuaObject.h"

#include "core/src/Ref.h"
#include "core/src/System.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

// lifetime.counted(): the counted objects alive now.
int countedObjects(lua_State* L) {
    lua_pushinteger(L, core::refCounts.count());
    return 1;
}

// The places: Lua code that runs the global function BODY there. Each begins with the
// caught error that a script looking for an optional file meets.
struct Place {
    const char* name;
    const char* run;
};

const Place PLACES[] = {
    {"the top level", "BODY()"},
    {"a coroutine after a caught error", "pcall(FileInputStream.create, 'missing.sav') coroutine.wrap(BODY)()"},
    {"a coroutine inside a coroutine",
     "pcall(FileInputStream.create, 'missing.sav') "
     "coroutine.wrap(function() pcall(FileInputStream.create, 'missing.sav') coroutine.wrap(BODY)() end)()"},
    {"a module loaded by require", "package.loaded.place = nil require('place')"},
    {"a file run by dofile", "dofile('place.lua')"},
    {"vec called by a getter",
     "local scene = Scene.createSimpleScene() local node = scene:addNode() local plain = vec "
     "vec = function(...) vec = plain BODY() return plain(...) end node:getPosition()"},
    {"a matrix argument's __index",
     "local scene = Scene.createSimpleScene() local node = scene:addNode() local ran = false "
     "node:setTransform(setmetatable({}, {__index = function() "
     "  if not ran then ran = true BODY() end return {0, 0, 0} end}))"},
    {"print's __tostring", "print(setmetatable({}, {__tostring = function() BODY() return '' end}))"},
};

class DisposalEverywhere : public testing::TestWithParam<Place> {
protected:
    void SetUp() override {
        previous = core::getCurrentDirectory();
        core::setCurrentDirectory(folder.path().c_str());
        folder.write("place.lua", "BODY()\n");
        lua_register(run.L, "countedObjects", countedObjects);
    }
    void TearDown() override {
        run.end();
        core::setCurrentDirectory(previous.c_str());
    }

    testing_support::TempDir folder;
    core::String previous;
    testing_support::ScriptRunState run;
};

std::string nameOf(const testing::TestParamInfo<Place>& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c) {
        if (isalnum(static_cast<unsigned char>(*c))) {
            name += *c;
        }
    }
    return name;
}

void PrintTo(const Place& place, std::ostream* out) { *out << place.name; }

TEST_P(DisposalEverywhere, TheSaveSnippetReadsBackItsWholeFile) {
    ASSERT_EQ(run.run("function BODY() "
                      "  local out = FileOutputStream.create('save.dat') "
                      "  out:writeBytes(string.rep('s', 4000)) "
                      "  out:dispose() "
                      "  local input = FileInputStream.create('save.dat') "
                      "  READ = #input:readBytes(input:availableBytes()) "
                      "  input:dispose() "
                      "end"),
              "ok");
    ASSERT_EQ(run.run(GetParam().run), "ok");
    EXPECT_EQ(run.eval("READ"), "4000");
}

TEST_P(DisposalEverywhere, ObjectsMadeAndDisposedThereDoNotPileUp) {
    // Meshes, scenes with nodes and streams, 3,000 of each kind; at most a few may still be
    // alive (held by the call that the place runs in) at the end of the loop.
    ASSERT_EQ(run.run("function BODY() "
                      "  local before = countedObjects() "
                      "  for i = 1, 3000 do "
                      "    Mesh.createBox():dispose() "
                      "    local scene = Scene.createSimpleScene() scene:addNode() scene:dispose() "
                      "    ByteArrayOutputStream.create():dispose() "
                      "    if i % 500 == 0 then MOST = math.max(MOST, countedObjects() - before) end "
                      "  end "
                      "end "
                      "MOST = 0"),
              "ok");
    ASSERT_EQ(run.run(GetParam().run), "ok");
    EXPECT_LE(std::stoi(run.eval("MOST")), 3);
    EXPECT_EQ(waitingObjectCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Places, DisposalEverywhere, testing::ValuesIn(PLACES), nameOf);

} // namespace
