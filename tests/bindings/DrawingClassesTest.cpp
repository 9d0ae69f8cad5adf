/*
 * Tests the scripts' drawing classes: asset processors, DebugDraw, ImmediateMode and Graphics.
 * Scripts issue the calls, and the tests then look at what reached the native side: files written
 * in memory, DebugDraw's queues of lines and texts, batches caught by a recording back end, or the
 * renderer's list of calls. Immediate-mode shapes are gathered into batches that endDraw sends on,
 * so the tests close a drawing before they read the recorder. Processor registrations and
 * DebugDraw's queues are static state that outlives a script run, which is why the fixtures clean
 * them up.
 */
#include "EngineScript.h"

#include "support/RecordingImmediateMode.h"
#include "support/StampedFiles.h"
#include "support/ScriptRunState.h"

#include "bindings/EngineHandles.h"

#include "engine/AssetProcessor.h"
#include "engine/DebugDraw.h"
#include "engine/ImmediateMode.h"

#include "core/src/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using engine::DebugDraw;
using engine::ImmediateMode;
using testing_support::EngineScript;
using testing_support::RecordingImmediateMode;
using testing_support::ScriptRunState;

namespace {

// A converter that writes "converted" into the native file, or refuses sources named
// "bad" with the converters' message.
class WritingConverter : public engine::SingleFileAssetProcessor {
public:
    // Only a reference is kept, so the file system has to outlive the converter's registration;
    // AssetProcessorScript unregisters it in TearDown, before the fixture's members are destroyed.
    explicit WritingConverter(testing_support::MemoryFileSystem& target)
        : SingleFileAssetProcessor("out"), files(target) {}
    void convert(const char* source, const char* native) override {
        if (std::string(source).find("bad") != std::string::npos) {
            // The binding has to turn this C++ exception into a Lua error; ConvertingAFile expects
            // its text after the script position.
            throw core::Exception("Unknown file format: %s", source);
        }
        files.add(native, "converted");
    }
    testing_support::MemoryFileSystem& files;
};

class AssetProcessorScript : public EngineScript {
protected:
    void SetUp() override {
        // Two ways to register: a pair of extensions gives a processor that maps names, and the
        // second call hands over a converter object, which the fixture does not delete itself.
        engine::registerAssetProcessor(engine::AssetProcessor::ASSET_TEXTURE, "tga", "dds");
        engine::registerAssetProcessor(engine::AssetProcessor::ASSET_MODEL, "src", new WritingConverter(files));
    }
    void TearDown() override {
        engine::unregisterAssetProcessor(engine::AssetProcessor::ASSET_TEXTURE, "tga");
        engine::unregisterAssetProcessor(engine::AssetProcessor::ASSET_MODEL, "src");
    }
};

class DebugDrawScript : public EngineScript {
protected:
    // The queues are static, so lines left from earlier drawing would throw off the counts and the
    // indexes that the tests use.
    void SetUp() override { DebugDraw::clear(); }
    void TearDown() override { DebugDraw::clear(); }
    // Returns the queued 3-D lines.
    const core::Array<DebugDraw::Line>& lines() { return DebugDraw::getLines(); }
};

// The engine's run with a recording immediate-mode back end and a 640 by 480 frame.
class ImmediateModeScript : public EngineScript {
protected:
    // The recorder is created before the state is reset to the 640 by 480 frame, from which the
    // clip rectangle tests take their limits.
    void SetUp() override {
        backEnd.reset(new RecordingImmediateMode);
        ImmediateMode::resetState(640, 480);
    }
    // Ends the run while the recorder still exists, so that script objects and an open drawing are
    // let go of with a back end in place.
    void TearDown() override {
        run.end();
        backEnd.reset();
    }
    // Returns the positions of a batch's vertices as "x,y" words.
    static std::string positions(const testing_support::RecordedBatch& batch) {
        std::string text;
        for (const ImmediateMode::Vertex& v : batch.vertices) {
            // The casts cut off fractions, so this text suits shapes with whole pixel corners and
            // would hide an error of less than a pixel.
            text += (text.empty() ? "" : " ") + std::to_string(static_cast<int>(v.x)) + "," +
                    std::to_string(static_cast<int>(v.y));
        }
        return text;
    }

    std::unique_ptr<RecordingImmediateMode> backEnd;
};

// Returns whether two colours are equal.
bool sameColour(engine::Color a, engine::Color b) { return a == b; }

} // namespace

TEST_F(AssetProcessorScript, ProcessorsByKindAndExtension) {
    ok("p = AssetProcessor.find('Texture', 'textures/wall.tga')");
    EXPECT_EQ(run.eval("p:getFileExtension() .. ' ' .. p:getNativeFileExtension() .. ' ' .. "
                       "p:getNativeFile('textures/wall.tga')"),
              "tga dds textures/wall.dds");
    // Finding the same processor again gives the same userdata, so scripts may compare handles
    // with ==.
    EXPECT_EQ(run.eval("rawequal(AssetProcessor.find('Texture', 'x.tga'), p)"), "true");
    struct Case { const char* call; const char* error; };
    const Case cases[] = {
        {"AssetProcessor.find('Sound', 'x.tga')", "test:1: bad argument #1 to 'find' (invalid enum)"},
        {"AssetProcessor.find('Texture', 'x.TGA')", "test:1: Could not find asset processor for file: x.TGA"},
        {"AssetProcessor.find('Model', 'x.tga')", "test:1: Could not find asset processor for file: x.tga"},
        {"AssetProcessor.find('Texture')", "test:1: bad argument #2 to 'find' (string expected, got no value)"},
    };
    // Extensions are matched by case, so x.TGA finds nothing, and a processor of one kind is not
    // offered for another: tga is known for Texture but not for Model.
    for (const Case& c : cases) {
        EXPECT_EQ(run.run(c.call), c.error) << c.call;
    }
    // The handle keeps the processor that a later registration replaces.
    engine::registerAssetProcessor(engine::AssetProcessor::ASSET_TEXTURE, "tga", "png");
    // p still maps to dds while a new search gives the png processor, so replacing a registration
    // must not destroy a processor that a script holds.
    EXPECT_EQ(run.eval("p:getNativeFileExtension() .. ' ' .. AssetProcessor.find('Texture', 'x.tga'):getNativeFile('x.tga')"),
              "dds x.png");
}

TEST_F(AssetProcessorScript, ConvertingAFile) {
    testing_support::StampedFiles stamps(files);
    files.add("models/hut.src", "source", 7);
    files.add("models/bad.src", "source", 7);
    ok("c = AssetProcessor.find('Model', 'models/hut.src') c:processFile('models/hut.src')");
    // Stops the test when the converted file is missing, since the next line dereferences the
    // pointer.
    ASSERT_NE(files.contents("models/hut.out"), nullptr);
    EXPECT_EQ(*files.contents("models/hut.out"), "converted");
    EXPECT_EQ(run.run("c:processFile('models/bad.src')"), "test:1: Unknown file format: models/bad.src");
    EXPECT_EQ(run.run("c:processFile()"), "test:1: bad argument #1 to 'processFile' (string expected, got no value)");
}

TEST_F(DebugDrawScript, LinesBoxesAndSpheres) {
    ok("DebugDraw.drawLine({1, 2, 3}, {4, 5, 6}) DebugDraw.drawLine({0, 0, 0}, {1, 0, 0}, {10, 20, 30, 40})");
    // A fatal check, because indexing the queue below needs both lines to be there.
    ASSERT_EQ(lines().size(), 2);
    EXPECT_TRUE(sameColour(lines()[0].colour, DebugDraw::WHITE));
    EXPECT_EQ(lines()[0].to.z, 6.0f);
    EXPECT_TRUE(sameColour(lines()[1].colour, engine::Color(10, 20, 30, 40)));
    DebugDraw::clear();

    // Twelve edges, under the matrix when one is given.
    ok("DebugDraw.drawBox({0, 0, 0}, {1, 1, 1})");
    ok("DebugDraw.drawBox({0, 0, 0}, {1, 1, 1}, {x = {1, 0, 0}, y = {0, 1, 0}, z = {0, 0, 1}, w = {10, 0, 0}}, "
       "{255, 0, 0, 255})");
    ASSERT_EQ(lines().size(), 24);
    float lowest = 1e9f;
    // The second box fills entries 12 to 23. Its corners run from 0 to 1 and the matrix moves them
    // by 10, so the lowest x is 10; reading {1, 1, 1} as a half size would give 9.
    for (int i = 12; i < 24; ++i) {
        lowest = std::min({lowest, lines()[i].from.x, lines()[i].to.x});
    }
    EXPECT_EQ(lowest, 10.0f);
    EXPECT_TRUE(sameColour(lines()[23].colour, DebugDraw::RED));
    DebugDraw::clear();

    ok("DebugDraw.drawSphere({0, 0, 0}, 2)");
    // That is 4 * 8 = 32 lines for the rings and 8 * 4 = 32 for the half meridians.
    EXPECT_EQ(lines().size(), 64);  // four rings and eight half meridians of four segments
    EXPECT_EQ(run.run("DebugDraw.drawSphere({0, 0, 0})"),
              "test:1: bad argument #2 to 'drawSphere' (number expected, got no value)");
    EXPECT_EQ(run.run("DebugDraw.drawLine(1, {0, 0, 0})"), "test:1: bad argument #1 to 'drawLine' (vec expected, got number)");
}

TEST_F(DebugDrawScript, ACapsuleTakesTheRadiusBeforeTheHeight) {
    // The two numbers differ so that a swap shows: radius 1 and height 4 reach 4 / 2 + 1 = 3 along
    // z, while radius 4 and height 1 would reach 4 sideways and 4.5 along z.
    ok("DebugDraw.drawCapsule(1, 4, {x = {1, 0, 0}, y = {0, 1, 0}, z = {0, 0, 1}, w = {0, 0, 0}})");
    ASSERT_EQ(lines().size(), 136);
    float reachX = 0.0f;
    float reachZ = 0.0f;
    for (const DebugDraw::Line& line : lines()) {
        reachX = std::max({reachX, std::fabs(line.from.x), std::fabs(line.to.x)});
        reachZ = std::max({reachZ, std::fabs(line.from.z), std::fabs(line.to.z)});
    }
    // A radius of 1 about the axis; half the height of 4 plus the cap along it.
    EXPECT_NEAR(reachX, 1.0f, 1e-5f);
    EXPECT_NEAR(reachZ, 3.0f, 1e-5f);
    EXPECT_EQ(run.run("DebugDraw.drawCapsule(1, 4)"), "test:1: bad argument #3 to 'drawCapsule' (mat expected, got no value)");
}

TEST_F(DebugDrawScript, AxesAndTexts) {
    ok("DebugDraw.drawBase({x = {1, 0, 0}, y = {0, 1, 0}, z = {0, 0, 1}, w = {5, 0, 0}})");
    ok("DebugDraw.drawBase({x = {1, 0, 0}, y = {0, 1, 0}, z = {0, 0, 1}, w = {0, 0, 0}}, 3)");
    // Three axes per base, x, y and z in turn, so entries 3 to 5 belong to the second base.
    ASSERT_EQ(lines().size(), 6);
    EXPECT_TRUE(sameColour(lines()[0].colour, DebugDraw::RED));
    EXPECT_TRUE(sameColour(lines()[2].colour, DebugDraw::BLUE));
    // The first base has no length argument and gets 1, so its x axis ends at 5 + 1 = 6; the
    // second starts at the origin with length 3, so its y axis ends at 3.
    EXPECT_EQ(lines()[0].to.x, 6.0f);
    EXPECT_EQ(lines()[4].to.y, 3.0f);

    ok("DebugDraw.drawText('fps', {10, 20}) DebugDraw.drawText3D('here', {1, 2, 3}, {0, 255, 0, 255})");
    // Screen texts and texts in space are kept in separate queues, so each holds one entry here.
    ASSERT_EQ(DebugDraw::getTexts().size(), 1);
    EXPECT_STREQ(DebugDraw::getTexts()[0].text.c_str(), "fps");
    EXPECT_EQ(DebugDraw::getTexts()[0].position.y, 20.0f);
    ASSERT_EQ(DebugDraw::getTexts3D().size(), 1);
    EXPECT_EQ(DebugDraw::getTexts3D()[0].position.z, 3.0f);
    EXPECT_TRUE(sameColour(DebugDraw::getTexts3D()[0].colour, DebugDraw::GREEN));
    EXPECT_EQ(run.run("DebugDraw.drawText(nil, {0, 0})"), "test:1: bad argument #1 to 'drawText' (string expected, got nil)");
}

TEST_F(ImmediateModeScript, DrawingNeedsBeginDrawFirst) {
    const char* const calls[] = {"drawPoint", "drawLine", "drawLineAntialiased", "drawRect", "fillRect",
                                 "fillRoundedRect", "fillRoundedRectAntialiased", "drawText", "drawImage"};
    // Tested before any argument is read.
    for (const char* call : calls) {
        // No arguments are passed, so a binding that read them first would report a bad argument
        // instead of the missing beginDraw.
        EXPECT_EQ(run.run(std::string("ImmediateMode.") + call + "()"), "test:1: ImmediateMode.beginDraw() not called")
            << call;
    }
    EXPECT_EQ(run.run("ImmediateMode.fillPolygon()"), "test:1: beginDraw not called");
    ok("ImmediateMode.beginDraw() ImmediateMode.drawPoint(1, 2) ImmediateMode.endDraw()");
    EXPECT_EQ(run.run("ImmediateMode.drawPoint(1, 2)"), "test:1: ImmediateMode.beginDraw() not called");
    // The log holds just the one good drawing, which also shows that the refused calls before it
    // sent nothing to the back end.
    EXPECT_EQ(backEnd->log, (std::vector<std::string>{"onBeginDraw", "points", "onEndDraw"}));
    // Shapes built by hand need no beginDraw.
    ok("ImmediateMode.beginShape('triangles', false) ImmediateMode.vertexPosition(1, 2) "
       "ImmediateMode.vertexColor({255, 0, 0, 255}) ImmediateMode.vertexTexcoord(0.5, 1) "
       "ImmediateMode.vertexPosition(3, 4) ImmediateMode.vertexPosition(5, 6) ImmediateMode.endShape()");
    // vertexPosition is what adds a vertex; colour and texture coordinate calls add none. The
    // three vertices are still waiting, as endShape does not send the batch on.
    EXPECT_EQ(ImmediateMode::getPendingCount(), 3);
    EXPECT_EQ(run.run("ImmediateMode.beginShape('lines')"),
              "test:1: bad argument #2 to 'beginShape' (boolean expected, got no value)");
    EXPECT_EQ(run.run("ImmediateMode.beginShape('fans', false)"), "test:1: bad argument #1 to 'beginShape' (invalid enum)");
}

TEST_F(ImmediateModeScript, ARunThatEndsWhileDrawingLeavesTheNextToBeginAfresh) {
    ok("ImmediateMode.beginDraw()");
    // The run ends with its drawing still open, and TearDown ends it once more, so end() has to
    // bear a second call.
    run.end();
    ScriptRunState next;
    // The drawing flag must not carry over: if it did, this call would be accepted without a
    // beginDraw in the new run.
    EXPECT_EQ(next.run("ImmediateMode.drawRect(0, 0, 1, 1)"), "test:1: ImmediateMode.beginDraw() not called");
}

TEST_F(ImmediateModeScript, RectanglesAreACornerAndASize) {
    ok("ImmediateMode.beginDraw() ImmediateMode.drawRect(10, 20, 30, 40) ImmediateMode.fillRect(10, 20, 30, 40, "
       "{1, 2, 3, 4}) ImmediateMode.endDraw()");
    ASSERT_EQ(backEnd->batches.size(), 2u);
    // The outline through the opposite corners (10, 20) and (40, 60).
    EXPECT_EQ(positions(backEnd->batches[0]), "10,20 40,20 40,60 40,20 10,60 40,60 10,20 10,60");
    EXPECT_TRUE(sameColour(backEnd->batches[0].vertices[0].colour, DebugDraw::WHITE));
    // A filled rectangle goes out as one quad, so it has four corners rather than the outline's
    // eight line ends.
    EXPECT_EQ(positions(backEnd->batches[1]), "10,20 40,20 40,60 10,60");
    EXPECT_TRUE(sameColour(backEnd->batches[1].vertices[0].colour, engine::Color(1, 2, 3, 4)));
    // The far corner stays within the range of pixels.
    backEnd->forget();
    // 2147483000 + 2147483000 does not fit a 32-bit int, so the sum has to be held at 2147483647
    // instead of wrapping round to a negative x.
    ok("ImmediateMode.beginDraw() ImmediateMode.drawRect(2147483000, 0, 2147483000, 1) ImmediateMode.endDraw()");
    ASSERT_EQ(backEnd->batches.size(), 1u);
    EXPECT_EQ(backEnd->batches[0].vertices[1].x, 2147483647.0f);
}

TEST_F(ImmediateModeScript, ShapesPolygonsAndText) {
    ok("font = Font.create('fixedsys') ImmediateMode.beginDraw() "
       "ImmediateMode.drawLine(0, 0, 5, 5) ImmediateMode.drawLineAntialiased(0, 0, 5, 5, {9, 9, 9, 9}) "
       "ImmediateMode.fillRoundedRect(0, 0, 20, 10, 3) "
       "ImmediateMode.fillPolygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {0, 0, 255, 255}) "
       "ImmediateMode.drawText('AB', 5, 6, font) ImmediateMode.endDraw()");
    std::vector<std::string> calls;
    for (const auto& batch : backEnd->batches) {
        // Keeps the kind of each batch with its vertex count, so both the order of the batches and
        // their merging show in one comparison.
        calls.push_back(batch.call + " " + std::to_string(batch.vertices.size()));
    }
    // The rounded rectangle and the polygon share one batch of triangles (34 + 2).
    EXPECT_EQ(calls, (std::vector<std::string>{"lines 2", "lines_antialiased 2", "triangles 108", "quads 8"}));
    EXPECT_EQ(backEnd->batches[3].vertices[0].x, 5.0f);
    // The error leaves the drawing open, and the next check needs that: without it drawText would
    // complain of the missing beginDraw before looking at the font.
    EXPECT_EQ(run.run("ImmediateMode.beginDraw() ImmediateMode.fillPolygon({{0, 0}, 5})"),
              "test:1: bad argument #3 to 'fillPolygon' (vec expected, got number)");
    EXPECT_EQ(run.run("ImmediateMode.drawText('AB', 5, 6, {})"),
              "test:1: bad argument #4 to 'drawText' (Font expected, got table)");
    ok("ImmediateMode.endDraw()");
}

TEST_F(ImmediateModeScript, ImagesTakeTheirFormFromTheNumberOfArguments) {
    // The texture is 64 by 32, so a source rectangle that ends at x 32 gives a largest u of 32 /
    // 64 = 0.5.
    ok("t = RenderBuffer.create(64, 32) ImmediateMode.beginDraw()");
    struct Case { const char* arguments; const char* corners; float uMax; };
    const Case cases[] = {
        {"t, 1, 2", "1,2 65,2 65,34 1,34", 1.0f},
        // Arguments 6 and 7 are not read by the short form.
        {"t, 1, 2, {255, 255, 255, 255}, 0, 'x', 'y'", "1,2 65,2 65,34 1,34", 1.0f},
        {"t, 0, 0, 16, 0, 16, 8, {255, 255, 255, 255}", "0,0 16,0 16,8 0,8", 0.5f},
        // A quarter turn: the box takes the source's height as its width.
        {"t, 0, 0, 16, 0, 16, 8, {255, 255, 255, 255}, 1", "8,0 8,16 0,16 0,0", 0.5f},
        {"t, 0, 0, 0, 0, 32, 32, 100, 50, {255, 255, 255, 255}", "0,0 100,0 100,50 0,50", 0.5f},
    };
    // Up to seven arguments draw the whole image at its own size; eight or nine add a source
    // rectangle, as 16, 0, 16, 8 does with a u from 16 / 64 to 32 / 64; ten also give the drawn
    // size, here 100 by 50. A type check on argument 4 would not tell these forms apart as the
    // count does.
    for (const Case& c : cases) {
        backEnd->forget();
        // endDraw pushes the image out to the recorder, and the new beginDraw keeps a drawing open
        // for the next case and for the checks after the loop.
        ok(std::string("ImmediateMode.drawImage(") + c.arguments + ") ImmediateMode.endDraw() ImmediateMode.beginDraw()");
        ASSERT_EQ(backEnd->batches.size(), 1u) << c.arguments;
        EXPECT_EQ(positions(backEnd->batches[0]), c.corners) << c.arguments;
        float uMax = 0.0f;
        for (const ImmediateMode::Vertex& v : backEnd->batches[0].vertices) {
            uMax = std::max(uMax, v.u);
        }
        EXPECT_EQ(uMax, c.uMax) << c.arguments;
        // The batch must carry the native object behind t itself, not a copy.
        EXPECT_EQ(backEnd->batches[0].texture, global<engine::RenderableTexture>("t")) << c.arguments;
    }
    // An explicit nil still counts as an argument, so this is the form with a source rectangle,
    // which insists on a colour in place 8.
    EXPECT_EQ(run.run("ImmediateMode.drawImage(t, 0, 0, 0, 0, 8, 8, nil)"),
              "test:1: bad argument #8 to 'drawImage' (color expected, got nil)");
    EXPECT_EQ(run.run("ImmediateMode.drawImage(5, 0, 0)"),
              "test:1: bad argument #1 to 'drawImage' (RenderableTexture expected, got number)");
    ok("ImmediateMode.endDraw()");
}

// A texture whose handle goes (collected or disposed) between drawing and the batch's
// drawing is drawn all the same, and goes once drawn.
TEST_F(ImmediateModeScript, TexturesWhoseHandlesGoBeforeTheBatchIsDrawnAreDrawn) {
    // Taken before the loop as the level to return to: a higher count after a case means that a
    // drawn texture was kept alive, a lower one that something else was let go of.
    const int textures = testing_support::TestTexture::instances();
    struct Case { const char* code; int width; };
    const Case cases[] = {
        {"ImmediateMode.drawImage(RenderableTexture.create(Image.create(16, 16)), 0, 0) collectgarbage()", 16},
        {"local t = RenderableTexture.create(Image.create(24, 8)) ImmediateMode.drawImage(t, 0, 0) t:dispose()", 24},
        {"local t = RenderableTexture.create(Image.create(20, 8)) ImmediateMode.drawImage(t, 0, 0) t:dispose() "
         "ImmediateMode.setBlendMode('Additive')", 20},
        {"local f = Font.create('fixedsys') ImmediateMode.drawText('AB', 0, 0, f) f:dispose()", 256},
        {"local b = RenderBuffer.create(12, 12) ImmediateMode.drawImage(b, 0, 0) b:dispose()", 12},
        // Handed back, then let go of by the pool at a resize.
        {"local b = RenderBuffer.getTemporary(10, 10) ImmediateMode.drawImage(b, 0, 0) RenderBuffer.release(b) "
         "Renderer.active():resizeRenderBuffers(64, 48)", 10},
    };
    for (const Case& c : cases) {
        // Forgets the earlier batches, so that the check for a single batch concerns this case
        // alone.
        backEnd->forget();
        ok(std::string("ImmediateMode.beginDraw() ") + c.code + " ImmediateMode.endDraw()");
        ASSERT_EQ(backEnd->batches.size(), 1u) << c.code;
        // The sizes differ from case to case, so the width tells which texture was drawn; 256 is
        // the width of the font's glyph texture.
        EXPECT_EQ(backEnd->batches[0].textureWidth, c.width) << c.code;
        EXPECT_EQ(testing_support::TestTexture::instances(), textures) << c.code;
    }
}

TEST_F(ImmediateModeScript, TheStateStack) {
    // A fresh state has nothing pushed, so popping must raise an error rather than drop the base
    // state.
    EXPECT_EQ(run.run("ImmediateMode.popState()"), "test:1: can't pop empty stack");
    ok("ImmediateMode.pushState() ImmediateMode.setBlendMode('Additive') ImmediateMode.setLineWidth(3) "
       "ImmediateMode.clipTo(10, 20, 5000, 30)");
    // The third number is held to the frame's width, 5000 becoming 640, and the others come back
    // as given. select('#') shows that four separate values are returned, not a table.
    EXPECT_EQ(run.eval("select('#', ImmediateMode.getClipRect()) .. ': ' .. "
                       "table.concat({ImmediateMode.getClipRect()}, ' ')"),
              "4: 10 20 640 30");
    EXPECT_EQ(ImmediateMode::getState().blendMode, engine::BLEND_MODE_ADDITIVE);
    EXPECT_EQ(ImmediateMode::getState().lineWidth, 3.0f);
    ok("ImmediateMode.popState()");
    // One pop undoes the clip, the blend mode and the line width together, since they were all set
    // after the push.
    EXPECT_EQ(run.eval("table.concat({ImmediateMode.getClipRect()}, ' ')"), "0 0 640 480");
    EXPECT_EQ(ImmediateMode::getState().blendMode, engine::BLEND_MODE_TRANSLUCENT);
    EXPECT_EQ(run.run("ImmediateMode.popState()"), "test:1: can't pop empty stack");

    ok("ImmediateMode.setTransform({x = {2, 0, 0, 0}, y = {0, 2, 0, 0}, z = {0, 0, 1, 0}, w = {5, 6, 0, 1}})");
    // Translation sits in the fourth row, so the script's w arrives as row[3].
    EXPECT_EQ(ImmediateMode::getState().transform.row[3].x, 5.0f);
    ok("ImmediateMode.setIdentityTransform() ImmediateMode.clipTo(1, 1, 2, 2) ImmediateMode.resetClip()");
    EXPECT_EQ(ImmediateMode::getState().transform.row[3].x, 0.0f);
    EXPECT_EQ(run.run("ImmediateMode.setBlendMode('Multiply')"), "test:1: bad argument #1 to 'setBlendMode' (invalid enum)");
    EXPECT_EQ(run.run("ImmediateMode.setTransform({x = {1, 0, 0, 0}})"),
              "test:1: bad argument #2 to 'setTransform' (vec expected, got nil)");
}

TEST_F(EngineScript, GraphicsDrawsWithTheEnginesInstance) {
    ok("a = RenderBuffer.create(8, 4) b = RenderBuffer.create(2, 2) m = Material.create('blur')");
    ok("Graphics.setRenderTarget(a) Graphics.setRenderTarget(nil) Graphics.setRenderTarget(5) Graphics.clear() "
       "Graphics.drawRect() Graphics.blit(a, b, m) Graphics.blit(a) Graphics.blit(a, 'x', 7)");
    // nil and a number both mean the back buffer as a target, and a blit whose second and third
    // arguments are no handles falls back to the back buffer and the copy material. clear without
    // arguments uses 0 0 0 0.
    EXPECT_EQ(renderer()->describing.calls,
              (std::vector<std::string>{"target 8x4", "target back buffer", "target back buffer", "clear 0 0 0 0",
                                        "drawRect", "blit 8x4 to 2x2 with blur", "blit 8x4 to back buffer with copy",
                                        "blit 8x4 to back buffer with copy"}));
    // The source is checked strictly, unlike the other two arguments: a handle of another class is
    // refused.
    EXPECT_EQ(run.run("Graphics.blit(m)"), "test:1: bad argument #1 to 'blit' (RenderableTexture expected, got userdata)");
    ok("b:dispose()");
    // A disposed buffer raises an error and does not fall back to the back buffer as other
    // unusable values do, so drawing cannot land on the screen unnoticed.
    EXPECT_EQ(run.run("Graphics.setRenderTarget(b)"), "test:1: bad argument #1 to 'setRenderTarget' (object disposed)");
}

// Uses a bare script run without the engine fixture, so the bindings have to notice that no engine
// exists before they reach for its renderer. Material.create itself works in this state; activate
// is the call that needs the engine.
TEST(GraphicsWithoutEngine, EveryCallSaysTheEngineIsMissing) {
    ScriptRunState run;
    for (const char* call : {"Graphics.clear()", "Graphics.drawRect()", "Graphics.setRenderTarget(nil)",
                             "Material.create('m'):activate()"}) {
        EXPECT_EQ(run.run(call), "test:1: engine not initialized") << call;
    }
}
