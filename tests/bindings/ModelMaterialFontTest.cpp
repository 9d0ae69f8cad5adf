/*
 * Runs small Lua chunks against the script classes for models, scenes, materials, material
 * libraries and fonts, and compares the values they give, or the errors they raise, with exact
 * text. The model and font fixtures register their files in memory before a test starts, while the
 * library test adds its own. A chunk keeps its objects in Lua globals, so later chunks of the same
 * test, and C++ code through global<T>, work on the same objects. The order of chunks therefore
 * matters, above all where handles are disposed of, shader parameters are counted or the default
 * material is changed.
 */
#include "EngineScript.h"
#include "GameFiles.h"

#include "support/DdsWriter.h"

#include "bindings/EngineHandles.h"

#include "engine/Graphics.h"
#include "engine/Material.h"
#include "engine/Model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using testing_support::EngineScript;

namespace {

class ModelScript : public EngineScript {
protected:
    // Scripts ask for models/shed.obj, but the file is stored under the .model extension. Loading
    // swaps the extension, which is why a failed load of models/hut.obj reports models/hut.model.
    void SetUp() override { files.add("models/shed.model", testing_support::modelFile()); }
};

// Registers no files in advance, so a test that loads a library or a texture must add them to
// files itself.
class MaterialScript : public EngineScript {};

// Font sheets and TrueType files served from memory.
class FontScript : public EngineScript {
protected:
    void SetUp() override { testing_support::addFontFiles(files); }
};

} // namespace

TEST_F(ModelScript, LoadedModelsShareTheirNodesAndAreCopiedIntoScenes) {
    ok("shed = Model.load('models/shed.obj') again = Model.load('models/shed.obj')");
    // Two loads give two handles that can be disposed of separately, so the comparison goes
    // through tostring, which matches when both stand for one model.
    EXPECT_EQ(run.eval("tostring(shed) == tostring(again)"), "true");
    EXPECT_EQ(run.eval("shed:getNodeCount() .. ' ' .. shed:getNode(1):getName() .. ' ' .. shed:getNode(3):getName()"),
              "3 root crate");
    // Nodes behave differently from loaded models here: looking up the same node by name and by
    // index gives the very same Lua object.
    EXPECT_EQ(run.eval("rawequal(shed:findNode('lamp'), shed:getNode(2))"), "true");
    EXPECT_EQ(run.eval("shed:findNode('well')"), "nil");
    EXPECT_EQ(run.eval("shed:findNode('lamp'):getRenderEntity():getLightRange()"), "5");
    // Script indices start at 1 and the model has three nodes, so 0 and 4 are the nearest values
    // outside the range on either side.
    for (const char* index : {"0", "4", "-1"}) {
        EXPECT_EQ(run.run(std::string("shed:getNode(") + index + ")"),
                  "test:1: bad argument #1 to 'getNode' (invalid node index)")
            << index;
    }
    ok("scene = Scene.createSimpleScene() copy = shed:instantiate(scene)");
    // The root comes along with its two children, lamp and crate, which accounts for the three
    // nodes of the model.
    EXPECT_EQ(run.eval("copy:getName() .. ' ' .. #copy:getChildren()"), "root 2");
    // The nodes themselves are copied, so changing a node in the scene does not touch the model's
    // node of the same name.
    EXPECT_EQ(run.eval("rawequal(scene:findNode('crate'), shed:findNode('crate'))"), "false");
    // The copy shares the model's renderable mesh.
    EXPECT_EQ(run.eval("rawequal(scene:findNode('crate'):getRenderEntity():getMesh(), "
                       "shed:findNode('crate'):getRenderEntity():getMesh())"),
              "true");
    // The model is a userdata of the wrong class. The message can name the expected class but
    // gives just the Lua type of what it got.
    EXPECT_EQ(run.run("shed:instantiate(shed)"), "test:1: bad argument #1 to 'instantiate' (Scene expected, got userdata)");
    EXPECT_EQ(run.run("Model.load('models/hut.obj')"), "test:1: File not found: models/hut.model");
}

TEST_F(ModelScript, TheLastHandleOfAModelTakesTheHandlesOfItsNodesWithIt) {
    // Both handles hold one model, and lamp was obtained through the first of them. This sets up
    // the question of which disposal ends the life of lamp.
    ok("shed = Model.load('models/shed.obj') again = Model.load('models/shed.obj') lamp = shed:getNode(2)");
    // Another handle still holds the model: its nodes stay usable.
    ok("shed:dispose()");
    EXPECT_EQ(run.eval("lamp:getName() .. ' ' .. again:getNodeCount()"), "lamp 3");
    ok("shed:dispose()");  // a second time does nothing
    ok("again:dispose()");
    // With the second handle gone nothing holds the model, so lamp is marked as disposed although
    // the script still has it in a global. Using it raises an error instead of reaching a freed
    // node.
    EXPECT_EQ(run.run("lamp:getName()"), "test:1: calling 'getName' on bad self (object disposed)");
    EXPECT_EQ(engine::Model::findByName("models/shed.obj"), nullptr);
    // The collector's way is the same.
    ok("shed = Model.load('models/shed.obj') crate = shed:findNode('crate') shed = nil collectgarbage()");
    // The script still holds crate while its model is collected, which shows that a node handle
    // does not keep its model alive.
    EXPECT_EQ(run.run("crate:getName()"), "test:1: calling 'getName' on bad self (object disposed)");
    // A plain number is no userdata at all, so it gets a different message from a handle of the
    // wrong class.
    EXPECT_EQ(run.run("Model.dispose(5)"), "test:1: not a valid object");
}

// Another class's dispose or finalizer given a scene or a model (a dot for a colon) takes
// the handles of its nodes with it, as the owner's own dispose does.
TEST_F(ModelScript, AnyClassesDisposeOfASceneOrModelTakesItsNodesHandlesWithIt) {
    // Each chunk leaves the same two globals, owner and a node handle belonging to it, so that the
    // disposals below can be written once for scenes and models alike.
    const char* const owners[] = {
        "owner = Scene.createSimpleScene() node = owner:addNode() node:setName('lamp')",
        "owner = Model.load('models/shed.obj') node = owner:getNode(2)",
    };
    // These reach the owner through functions of classes it does not belong to. The last one takes
    // dispose from the node's own metatable.
    const char* const disposals[] = {"Mesh.dispose(owner)", "Node.dispose(owner)", "Camera.__gc(owner)",
                                     "getmetatable(node).dispose(owner)"};
    // Two owners and four disposals make eight rounds, and each round builds its owner anew
    // because the one before has been disposed of.
    for (const char* owner : owners) {
        for (const char* disposal : disposals) {
            ok(owner);
            ok(disposal);
            // isDisposed may still be called on a disposed handle, unlike getName, which raises an
            // error on it.
            EXPECT_EQ(run.eval("owner:isDisposed() and node:isDisposed()"), "true") << owner << " | " << disposal;
            EXPECT_EQ(run.run("node:getName()"), "test:1: calling 'getName' on bad self (object disposed)")
                << owner << " | " << disposal;
            // Clearing both globals keeps handles of one round from reaching the next. Lua runs a
            // userdata's finalizer in one collection and frees its memory in a later one, hence
            // two calls.
            ok("owner = nil node = nil collectgarbage() collectgarbage()");
        }
    }
    // The model must also have left the engine's list by name, so a foreign dispose has really
    // released it and not merely marked the handle.
    EXPECT_EQ(engine::Model::findByName("models/shed.obj"), nullptr);
    // The owners' own disposals refuse other classes' handles.
    ok("mesh = Mesh.create()");
    EXPECT_EQ(run.run("Scene.dispose(mesh)"), "test:1: bad argument #1 to 'dispose' (Scene expected, got userdata)");
    EXPECT_EQ(run.run("Model.dispose(mesh)"), "test:1: bad argument #1 to 'dispose' (Model expected, got userdata)");
    // The two refused calls must fail before they change anything, so the mesh is still usable.
    EXPECT_EQ(run.eval("mesh:isDisposed()"), "false");
}

TEST_F(MaterialScript, SwitchesModesAndMaps) {
    ok("m = Material.create('stone') t = RenderBuffer.create(4, 4) s = RenderableShader.createPostProcessShader('x.fx')");
    struct Case { const char* property; const char* initial; const char* value; };
    // The initial column is the text a new material gives, while the value column is Lua source
    // and so carries quotes around strings.
    const Case cases[] = {
        {"Name", "stone", "'granite'"},      {"DoubleSided", "false", "true"}, {"Lighting", "true", "false"},
        {"AlphaTest", "false", "true"},      {"BlendMode", "Opaque", "'Translucent'"},
        {"TextureAddressMode", "Wrap", "'Clamp'"}, {"Glossiness", "20", "4.5"},    {"DepthBias", "0", "0.25"},
    };
    for (const Case& c : cases) {
        const std::string p = c.property;
        // The starting value is read as a property and the new one through the getter, so each row
        // covers both ways of reading.
        EXPECT_EQ(run.eval("tostring(m." + p + ")"), c.initial) << p;
        ok("m:set" + p + "(" + c.value + ")");
        std::string expected = c.value;
        // The quotes belong to the Lua source and not to the value: 'granite' is written to the
        // material, but granite is what comes back.
        expected.erase(std::remove(expected.begin(), expected.end(), '\''), expected.end());
        EXPECT_EQ(run.eval("tostring(m:get" + p + "())"), expected) << p;
    }
    engine::Material* material = global<engine::Material>("m");
    // Checks the numbers behind the names set last by the table: Translucent is stored as 3 and
    // Clamp as 1.
    EXPECT_EQ(material->getBlendMode(), 3);
    EXPECT_EQ(material->getTextureAddressMode(), 1);
    // Enum names are matched with their case, so 'opaque' fails although Opaque was the initial
    // mode.
    EXPECT_EQ(run.run("m:setBlendMode('opaque')"), "test:1: bad argument #1 to 'setBlendMode' (invalid enum)");
    EXPECT_EQ(run.run("m:setTextureAddressMode('Mirror')"),
              "test:1: bad argument #1 to 'setTextureAddressMode' (invalid enum)");

    // Each map goes through empty, set by property, read by getter and cleared with nil. The
    // RenderBuffer t is accepted where a RenderableTexture is expected.
    for (const char* map : {"DiffuseMap", "SpecularMap", "NormalMap"}) {
        const std::string p = map;
        EXPECT_EQ(run.eval("m:get" + p + "()"), "nil") << p;
        ok("m." + p + " = t");
        EXPECT_EQ(run.eval("rawequal(m:get" + p + "(), t)"), "true") << p;
        ok("m:set" + p + "(nil)");
        EXPECT_EQ(run.eval("m:get" + p + "()"), "nil") << p;
        // Clearing takes an explicit nil. A call without an argument is an error, so a forgotten
        // argument cannot remove a map unnoticed.
        EXPECT_EQ(run.run("m:set" + p + "()"),
                  "test:1: bad argument #1 to 'set" + p + "' (RenderableTexture expected, got no value)");
    }
    ok("m.Shader = s");
    EXPECT_EQ(run.eval("rawequal(m:getShader(), s)"), "true");
    ok("m:setShader(nil)");
    EXPECT_EQ(material->getShader(), nullptr);
}

TEST_F(MaterialScript, ShaderParameters) {
    ok("m = Material.create('custom') t = RenderBuffer.create(4, 4)");
    engine::Material* material = global<engine::Material>("m");
    struct Case { const char* call; const char* name; int type; float values[4]; };
    // A plain number makes a one-component parameter, and a numeric string counts as a number.
    // With a table the last argument sets the component count: {1, 2, 3, 4} with 3 stores 1, 2, 3,
    // and {1, 2} with 4 is filled up to 1, 2, 0, 0.
    const Case cases[] = {
        {"m:setParam('gain', 2.5, 9)", "gain", engine::SHADER_PARAM_FLOAT1, {2.5f, 0, 0, 0}},  // argument 4 ignored
        {"m:setParam('half', '0.5')", "half", engine::SHADER_PARAM_FLOAT1, {0.5f, 0, 0, 0}},
        {"m:setParam('one', {7, 8}, 1)", "one", engine::SHADER_PARAM_FLOAT1, {7, 0, 0, 0}},
        {"m:setParam('uv', {1, 2}, 2)", "uv", engine::SHADER_PARAM_FLOAT2, {1, 2, 0, 0}},
        {"m:setParam('tint', {1, 2, 3, 4}, 3)", "tint", engine::SHADER_PARAM_FLOAT3, {1, 2, 3, 0}},
        {"m:setParam('plane', {1, 2}, 4)", "plane", engine::SHADER_PARAM_FLOAT4, {1, 2, 0, 0}},
    };
    for (const Case& c : cases) {
        ok(c.call);
        const engine::ShaderParam* param = material->findParam(c.name);
        // This has to be an ASSERT, because the lines after it read through the pointer.
        ASSERT_NE(param, nullptr) << c.call;
        EXPECT_EQ(param->type, c.type) << c.call;
        // Compares all four values even for shorter types, so components beyond the count must be
        // zero.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(param->values[i], c.values[i]) << c.call << " value " << i;
        }
    }
    // setTexture comes first and creates the parameter. The filter and address calls then change
    // that same entry, as the checks on detail show.
    ok("m:setTexture('detail', t) m:setTextureFilter('detail', 'Anisotropic') m:setTextureAddress('detail', 'Clamp')");
    const engine::ShaderParam* detail = material->findParam("detail");
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->type, engine::SHADER_PARAM_TEXTURE);
    EXPECT_EQ(detail->texture.get(), global<engine::RenderableTexture>("t"));
    EXPECT_EQ(detail->filter, engine::TEXTURE_FILTER_ANISOTROPIC);
    EXPECT_EQ(detail->addressMode, engine::TEXTURE_ADDRESS_CLAMP);
    ok("m:setTexture('detail', nil)");
    // The pointer found earlier still serves here: nil empties the texture but leaves the
    // parameter in the list, where it counts toward the limit below.
    EXPECT_EQ(detail->texture.get(), nullptr);

    struct Error { const char* call; const char* error; };
    // These calls all fail before a parameter is stored. If one left an 'x' behind, the count of
    // sixteen further down would not come out.
    const Error errors[] = {
        {"m:setParam('x', {1}, 5)", "test:1: bad argument #3 to 'setParam' (invalid dimension)"},
        {"m:setParam('x', {1}, 0)", "test:1: bad argument #3 to 'setParam' (invalid dimension)"},
        {"m:setParam('x', {1})", "test:1: bad argument #3 to 'setParam' (number expected, got no value)"},
        {"m:setParam('x', true, 2)", "test:1: bad argument #2 to 'setParam' (vec expected, got boolean)"},
        {"m:setTexture('x', 'rock.dds')",
         "test:1: bad argument #2 to 'setTexture' (RenderableTexture or RenderBuffer expected, got string)"},
        {"m:setTexture('x')",
         "test:1: bad argument #2 to 'setTexture' (RenderableTexture or RenderBuffer expected, got no value)"},
        {"m:setTextureFilter('x', 'Bilinear')", "test:1: bad argument #2 to 'setTextureFilter' (invalid enum)"},
        {"m:setTextureAddress('x', 'wrap')", "test:1: bad argument #2 to 'setTextureAddress' (invalid enum)"},
    };
    for (const Error& e : errors) {
        EXPECT_EQ(run.run(e.call), e.error) << e.call;
    }
    // The engine refuses a seventeenth parameter; the script gets its reason.
    ok("for i = 1, 16 - 7 do m:setParam('p' .. i, i) end");
    // Six parameters from the table, detail, and the nine from p1 to p9 make sixteen.
    EXPECT_EQ(material->getParamCount(), 16);
    ok("m:setParam('p1', 100)");  // an existing name still takes a value
    EXPECT_EQ(run.run("m:setParam('p17', 1)"), "test:1: Too many shader parameters");
    // Texture and number parameters share the one limit.
    EXPECT_EQ(run.run("m:setTexture('p17', t)"), "test:1: Too many shader parameters");
    EXPECT_EQ(material->getParamCount(), 16);
}

TEST_F(MaterialScript, TheMaterialListAndFullScreenDrawing) {
    // The default material exists without any script having made it.
    EXPECT_EQ(run.eval("Material.findMaterialByName('default'):getName()"), "default");
    EXPECT_EQ(run.eval("Material.findMaterialByName('marble')"), "nil");
    // The two lookups differ for an unknown name: findMaterialByName gives nil, while
    // getMaterialByName makes the material, which both then return as the same handle.
    ok("marble = Material.getMaterialByName('marble')");
    EXPECT_EQ(run.eval("rawequal(Material.findMaterialByName('marble'), marble)"), "true");
    EXPECT_EQ(run.eval("rawequal(Material.getMaterialByName('marble'), marble)"), "true");
    ok("marble:activate()");
    // Compares the whole list of recorded calls, so activating must reach the renderer once and
    // cause nothing else.
    EXPECT_EQ(renderer()->describing.calls, std::vector<std::string>{"material marble"});
}

TEST_F(MaterialScript, LibrariesUpdateMaterialsByName) {
    // Nine levels are the full chain for 256 pixels: 256, 128, 64, 32, 16, 8, 4, 2 and 1.
    files.add("rock.dds", testing_support::ddsFile(testing_support::DdsHeaderFields().size(256, 256).levels(9),
                                                   testing_support::dxt1Levels(256, 9)));
    // The block word is matched with its case, so the capitalised Material block is passed over
    // and the library ends up with two entries. The third block names a material that already
    // exists and changes it in place.
    files.add("stones.mat",
              "material { Name = \"cobble\", DiffuseMap = \"rock.dds\", Lighting = true, BlendMode = 1 }\n"
              "Material { Name = \"skipped\" }\n"
              "material { Name = \"default\", Glossiness = 3 }\n");
    files.add("broken.mat", "material { Name = \"lost\", NormalMap = \"missing.dds\" }\n");
    ok("lib = MaterialLibrary.load('stones.mat', 2)");
    EXPECT_EQ(run.eval("lib:getMaterialCount() .. ' ' .. lib:getMaterial(1):getName() .. ' ' .. "
                       "lib:getMaterial(2):getName()"),
              "2 cobble default");
    // The file gives the blend mode as the number 1, which scripts read as Additive. The second
    // value is read through the global lookup, which proves that the library changed the existing
    // default material.
    EXPECT_EQ(run.eval("lib:getMaterial(1).BlendMode .. ' ' .. Material.findMaterialByName('default').Glossiness"),
              "Additive 3");
    // Its textures are loaded with the levels to skip.
    EXPECT_EQ(run.eval("lib:getMaterial(1):getDiffuseMap():getWidth()"), "64");
    EXPECT_EQ(run.eval("rawequal(lib:findMaterial('cobble'), lib:getMaterial(1))"), "true");
    EXPECT_EQ(run.eval("lib:findMaterial('skipped')"), "nil");
    for (const char* index : {"0", "3"}) {
        EXPECT_EQ(run.run(std::string("lib:getMaterial(") + index + ")"),
                  "test:1: bad argument #1 to 'getMaterial' (invalid material index)");
    }
    // The error names the texture that could not be found, not the library that asked for it.
    EXPECT_EQ(run.run("MaterialLibrary.load('broken.mat')"), "test:1: File not found: missing.dds");
    EXPECT_EQ(run.run("MaterialLibrary.load('none.mat')"), "test:1: File not found: none.mat");
    // Restores the default material.
    engine::Material::getDefault()->setGlossiness(20.0f);
    // The default material is reached through a static function and is not owned by this test's
    // script, so values left in it could carry over into other tests.
    engine::Material::getDefault()->setLighting(true);
}

TEST_F(FontScript, BuiltInFontsByName) {
    ok("fixed = Font.create('fixedsys') small = Font.create('consolas')");
    EXPECT_EQ(run.eval("fixed:getLineHeight() .. ' ' .. small:getLineHeight() .. ' ' .. fixed:getMaxBearingY()"),
              "15 13 0");
    // Both fonts have a fixed advance: two characters at 8 give 16, and three at 7 give 21, so a
    // trailing space counts toward the width.
    EXPECT_EQ(run.eval("fixed:getTextWidth('AB') .. ' ' .. small:getTextWidth('AB ') .. ' ' .. fixed:getTextWidth('')"),
              "16 21 0");
    struct Case { const char* character; const char* printable; };
    // The doubled backslash leaves the escape for Lua to read, so '\\1' reaches isPrintable as the
    // single character with code 1.
    const Case cases[] = {{"'A'", "true"}, {"' '", "true"}, {"'\\1'", "false"}, {"'\\255'", "true"}, {"'\\n'", "false"}};
    for (const Case& c : cases) {
        EXPECT_EQ(run.eval(std::string("fixed:isPrintable(") + c.character + ")"), c.printable) << c.character;
    }
    // The argument must be exactly one character long, so both an empty string and two characters
    // are refused.
    for (const char* text : {"''", "'ab'"}) {
        EXPECT_EQ(run.run(std::string("fixed:isPrintable(") + text + ")"), "test:1: invalid character") << text;
    }
    // Built-in names are matched with their case: Fixedsys fails where fixedsys works.
    for (const char* name : {"Fixedsys", "courier", ""}) {
        EXPECT_EQ(run.run(std::string("Font.create('") + name + "')"), "test:1: unknown built-in font") << name;
    }
}

TEST_F(FontScript, SheetsAndTrueTypeFiles) {
    ok("sheet = Font.load('sheet.tga', 2, 1)");
    // The sheet font gives each character the same width, so 6 for two characters means 3 apiece.
    EXPECT_EQ(run.eval("sheet:getLineHeight() .. ' ' .. sheet:getTextWidth('AB')"), "3 6");
    EXPECT_EQ(run.run("Font.load('sheet.tga', 3)"), "test:1: Image size is invalid for a fixed width font");
    EXPECT_EQ(run.run("Font.load('none.tga')"), "test:1: File not found: none.tga");

    ok("plain = Font.loadTrueType('DejaVuSans.ttf', 16) outlined = Font.loadTrueType('DejaVuSans.ttf', 16, 'stroke')");
    // Checks bounds instead of exact numbers, since these metrics come from the outlines of a real
    // font file.
    EXPECT_EQ(run.eval("plain:getMaxBearingY() > 0 and plain:getLineHeight() >= 16"), "true");
    // An outline grows each glyph but not its advance.
    EXPECT_EQ(run.eval("plain:getTextWidth('Hello') == outlined:getTextWidth('Hello')"), "true");
    EXPECT_EQ(run.run("Font.loadTrueType('DejaVuSans.ttf', 16, 'bold')"),
              "test:1: bad argument #3 to 'loadTrueType' (invalid enum)");
    // The size is required, while the style may be left out, as the load of plain does.
    EXPECT_EQ(run.run("Font.loadTrueType('DejaVuSans.ttf')"),
              "test:1: bad argument #2 to 'loadTrueType' (number expected, got no value)");
}

TEST_F(FontScript, AFontsAtlasFoundByNameOutlivesTheFontSafely) {
    ok("fixed = Font.create('fixedsys') atlas = RenderableTexture.getTextureByFilename('')");
    EXPECT_EQ(run.eval("atlas:getWidth() .. 'x' .. atlas:getHeight()"), "256x128");
    // Both the dispose and the collection happen while the script still holds atlas, so the width
    // read next shows that this handle keeps the texture alive by itself.
    ok("fixed:dispose() collectgarbage()");
    EXPECT_EQ(run.eval("atlas:getWidth()"), "256");
    ok("atlas:dispose()");
}
