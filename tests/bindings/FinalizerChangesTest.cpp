#include "EngineScript.h"
#include "GameFiles.h"
#include "support/PoisonHeap.h"

#include "engine/RenderableTexture.h"

#include <gtest/gtest.h>

#include <string>

// A finalizer that changes an object, rather than disposing it, at the first allocation
// inside a getter that copies bytes the object owns: a rename frees the old name, a
// write or an advance moves the bytes. The getter must return what the object held
// before or after the change, never bytes it read from memory already freed (which the
// poisoning heap fills). Short and long contents both, since short ones are copied
// another way.
class FinalizerChanges : public testing_support::EngineScript {};

TEST_F(FinalizerChanges, GettersCopyWhatTheObjectHoldsBeforeOrAfterTheChange) {
    ASSERT_TRUE(poison_heap::installed());
    files.add("anims/wave.animation", testing_support::animationFile("wave", 10));
    struct Case {
        const char* setup;  // makes O, holding OLD (and may say what NEW is)
        const char* change; // run by the finalizer: O then holds NEW
        const char* get;    // the getter's result, as a string
    };
    const Case cases[] = {
        {"S = Scene.createSimpleScene() O = S:addNode() O:setName(OLD)", "O:setName(NEW)", "O:getName()"},
        {"O = Material.create(OLD)", "O:setName(NEW)", "O:getName()"},
        {"O = Animation.load('anims/wave.fbx') O:setName(OLD)", "O:setName(NEW)", "O:getName()"},
        // Doubling the stream's bytes moves them.
        {"O = ByteArrayOutputStream.create() O:writeBytes(OLD) TAIL = string.rep('+', #OLD) NEW = OLD .. TAIL",
         "O:writeBytes(TAIL)", "O:getData()"},
        // Each advance over the event fills the fired list anew. The getter makes its
        // table first, so the finalizer plants itself once more to meet the copy of a name.
        {"S = Scene.createSimpleScene() local root = S:addNode() local arm = S:addNode() arm:setName('arm') "
         "arm:addTo(root) local clip = Animation.load('anims/wave.fbx') clip:addEvent(0.01, OLD) "
         "O = AnimationController.create(root) O:addClip(clip, 'wave') O:play('wave', true) O:advance(0.5) "
         "NEW = OLD AGAIN = true",
         "O:advance(1) if AGAIN then AGAIN = false PLANT() end", "table.concat(O:getEvents(), ',')"},
    };
    for (const size_t length : {size_t(20), size_t(200000)}) {
        const std::string size = std::to_string(length);
        for (const Case& c : cases) {
            const std::string what = std::string(c.get) + " with " + size + " bytes";
            ok("OLD = string.rep('o', " + size + ") NEW = string.rep('n', " + size + " + 7) " + c.setup);
            // The finalizer's object is made and dropped in a frame of its own, and every
            // allocation from then on runs a whole cycle.
            ok(std::string("CHANGE = function() ") + c.change +
               " end "
               "CHANGED = false "
               "function PLANT() getmetatable(newproxy(true)).__gc = function() CHANGED = true CHANGE() end end "
               "collectgarbage('setpause', 0) collectgarbage('setstepmul', 10000000) collectgarbage('collect') "
               "PLANT() "
               "RESULT = " +
               c.get +
               " "
               "collectgarbage('setpause', 200) collectgarbage('setstepmul', 200) collectgarbage('collect')");
            EXPECT_EQ(run.eval("CHANGED"), "true") << what << ": the finalizer did not run inside the getter";
            EXPECT_EQ(run.eval("RESULT == OLD or RESULT == NEW"), "true")
                << what << " returned " << run.eval("#RESULT") << " bytes beginning "
                << run.eval("RESULT:sub(1, 16)");
            ok("O = nil S = nil collectgarbage('collect')");
        }
    }
    const poison_heap::Finding finding = poison_heap::checkQuarantine();
    EXPECT_EQ(finding.blockSize, 0u) << "a block of " << finding.blockSize << " bytes was written after it was freed";
}

// A resize lets go of the pool's free render targets and the frame's end of those in use
// at a resize; one that a call under way took (a finalizer resizes inside it, where the
// call reads its next argument) stays until that call is over, and the call ends as it
// would have without the resize.
TEST_F(FinalizerChanges, ATemporaryThatACallTookOutlivesAResizeInsideTheCall) {
    ASSERT_TRUE(poison_heap::installed());
    struct Case {
        const char* keep; // how the temporary the call takes is left when the finalizer runs
        const char* act;  // what the finalizer does
    };
    const Case cases[] = {
        {"free", "Renderer.active():resizeRenderBuffers(96, 64)"},
        {"in use", "local r = Renderer.active() r:resizeRenderBuffers(96, 64) r:beginRender() r:endRender()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keep);
        ok("T = RenderBuffer.getTemporary(64, 48)");
        if (std::string(c.keep) == "free") {
            engine::RenderableTexture::releaseTemporary(global<engine::RenderableTexture>("T"));
        }
        // The name is a number, made a string at an allocation after the texture was taken.
        ok(std::string("ACT = function() ") + c.act +
           " end "
           "function PLANT() getmetatable(newproxy(true)).__gc = function() CHANGED = true ACT() end end "
           "CHANGED = false "
           "collectgarbage('setpause', 0) collectgarbage('setstepmul', 10000000) collectgarbage('collect') "
           "PLANT() "
           "RESULT = select(2, pcall(T.save, T, 123456789)) "
           "collectgarbage('setpause', 200) collectgarbage('setstepmul', 200) collectgarbage('collect')");
        EXPECT_EQ(run.eval("CHANGED"), "true");
        EXPECT_EQ(run.eval("RESULT"), "cannot write 123456789");
        ok("T = nil collectgarbage('collect')");
    }
    const poison_heap::Finding finding = poison_heap::checkQuarantine();
    EXPECT_EQ(finding.blockSize, 0u) << "a block of " << finding.blockSize << " bytes was written after it was freed";
}
