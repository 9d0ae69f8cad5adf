// A hostile finalizer that walks the stack of the native call it interrupts
// (debug.getlocal reads a C function's slots too), finds the scratch boxes the call keeps
// there and calls each box's own __gc on it, at every allocation inside the call. A box
// that a call under way uses must survive that: the call returns what it returns
// undisturbed, and the program's poisoning heap sees no write into freed memory. Once
// the call is over, its boxes are the collector's again.
#include "EngineScript.h"
#include "support/PoisonHeap.h"
#include "support/TempDir.h"

#include "engine/AssetProcessor.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The finalizer plants itself again each time it runs while ARMED, so it meets every
// allocation of the call. A box is a userdata whose metatable holds its __gc alone;
// handles, files and the finalizer's own proxies are left alone.
const char* const BOX_HUNTER = R"(
local FINALIZER
local function isBox(value)
  if type(value) ~= 'userdata' then return false end
  local meta = getmetatable(value)
  return type(meta) == 'table' and meta.__gc ~= nil and meta.__gc ~= FINALIZER and next(meta) == '__gc'
         and next(meta, '__gc') == nil
end
local function destroyBoxes()
  for level = 1, 100 do
    if not debug.getinfo(level, 'f') then return end
    for i = 1, 100 do
      local name, value = debug.getlocal(level, i)
      if not name then break end
      if isBox(value) and not pcall(getmetatable(value).__gc, value) then REFUSED = REFUSED + 1 end
    end
  end
end
local function plant() getmetatable(newproxy(true)).__gc = FINALIZER end
FINALIZER = function() if ARMED then destroyBoxes() plant() end end

-- Calls f while the finalizer hunts; every allocation runs a whole cycle meanwhile.
function huntedCall(f)
  REFUSED = 0
  collectgarbage('setpause', 0)
  collectgarbage('setstepmul', 10000000)
  collectgarbage('collect')
  ARMED = true
  plant()
  local ok, result = pcall(f)
  ARMED = false
  collectgarbage('setpause', 200)
  collectgarbage('setstepmul', 200)
  collectgarbage('collect')
  return ok and result or ('error: ' .. tostring(result))
end

function names(list)
  local t = {}
  for i, item in ipairs(list) do t[i] = item:getName() end
  return table.concat(t, ',')
end
)";

class BoxesInUse : public testing_support::EngineScript {
protected:
    void SetUp() override {
        ASSERT_TRUE(poison_heap::installed());
        engine::registerAssetProcessor(engine::AssetProcessor::ASSET_TEXTURE, "tga", "dds");
        std::string bytes;
        for (int i = 0; i < 65536; ++i) {
            bytes += static_cast<char>((i * 7 + i / 256) & 0xff);
        }
        files.add("big.bin", bytes);
        for (int i = 0; i < 40; ++i) {
            folder.write("listed-" + std::string(90, 'a' + i % 26) + std::to_string(i) + ".txt", "x");
        }
        ok(BOX_HUNTER);
        ok("DIR = '" + folder.path() + "' LONG = string.rep('n', 3000) .. '/file.tga' "
               "MANY = Mesh.createBox() MANY:clearSegments() "
               "for i = 1, 60 do MANY:addSegment(Material.create('material' .. i), 'triangles', 0, 1) end "
               "LIST = {} for i = 1, 60 do LIST[i] = Material.create('listed' .. i) end "
               "S = Scene.createSimpleScene() for i = 1, 200 do S:addNode():setName('node' .. i) end");
    }

    void TearDown() override { engine::unregisterAssetProcessor(engine::AssetProcessor::ASSET_TEXTURE, "tga"); }

    testing_support::TempDir folder;
};

} // namespace

TEST_F(BoxesInUse, ACallReturnsWhatItReturnsUndisturbedWhenAFinalizerCallsItsBoxesGc) {
    struct Case {
        const char* name;
        const char* body; // a function body returning the call's result as a string
    };
    const Case cases[] = {
        {"readFile", "return FileSystem.readFile('big.bin')"},
        {"Scene.query", "return names(S:query('all'))"},
        {"findFiles", "return table.concat(FileSystem.findFiles(DIR, '*.txt'), ',')"},
        {"getPath", "return FileSystem.getPath(LONG)"},
        {"getFileExtension", "return FileSystem.getFileExtension('a.' .. string.rep('e', 3000))"},
        {"MeshEntity.getMaterials", "return names(MeshEntity.create(MANY):getMaterials())"},
        {"MeshEntity.setMaterials",
         "local e = MeshEntity.create(MANY) e:setMaterials(LIST) return names(e:getMaterials())"},
        {"RenderableMesh.getMaterials", "return names(RenderableMesh.create(MANY):getMaterials())"},
        {"AssetProcessor.getNativeFile", "return AssetProcessor.find('Texture', 'x.tga'):getNativeFile(LONG)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ok(std::string("CALL = function() ") + c.body + " end PLAIN = CALL() ARMED_RESULT = huntedCall(CALL)");
        // Long results, which live in heap blocks that the poison would show.
        EXPECT_EQ(run.eval("type(PLAIN) == 'string' and #PLAIN > 100"), "true");
        EXPECT_EQ(run.eval("REFUSED > 0"), "true") << "no box in use was met, or none survived";
        EXPECT_EQ(run.eval("ARMED_RESULT == PLAIN"), "true")
            << run.eval("#ARMED_RESULT .. ' bytes instead of ' .. #PLAIN .. ', beginning ' .. ARMED_RESULT:sub(1, 40)");
    }
    const poison_heap::Finding finding = poison_heap::checkQuarantine();
    EXPECT_EQ(finding.blockSize, 0u) << "a block of " << finding.blockSize << " bytes was written after it was freed";
}
