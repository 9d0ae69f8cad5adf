/*
 * Drives the scripts' Camera and CameraControls through a live script run, comparing results as
 * text and failures by their exact message. The fixture's SetUp defines a rounding formatter and
 * one camera with a 90 degree field, near 1 and far 101, which the tests read and change as a
 * global. Globals set by one script line stay for the next in the same test, so the order of the
 * lines matters.
 */
#include "support/ScriptRunState.h"

#include "bindings/CameraControlsEx.h"

#include "engine/CameraControls.h"

#include <gtest/gtest.h>

#include <string>

using testing_support::ScriptRunState;

namespace {

class CameraScript : public testing::Test {
protected:
    void SetUp() override {
        // Rounding to four places hides float noise, and the last + 0 turns a negative zero into
        // 0, so that texts such as "0 0 1" compare equal.
        ok("local function r(x) return math.floor(x * 10000 + 0.5) / 10000 + 0 end "
           "function fmt(v) return r(v[1]) .. ' ' .. r(v[2]) .. ' ' .. r(v[3]) end "
           "camera = Camera.create(math.pi / 2, 1, 1, 101)");
    }
    // A failed ASSERT_EQ leaves this helper alone: the calling test goes on, though a failure
    // during SetUp makes gtest skip the test body.
    void ok(const std::string& code) { ASSERT_EQ(run.run(code), "ok") << code; }

    ScriptRunState run;
};

} // namespace

TEST_F(CameraScript, ProjectionNearFarAndPlanes) {
    EXPECT_EQ(run.eval("string.format('%.3f %.3f', camera:getNear(), camera:getFar())"), "1.000 101.000");
    // The near plane faces forward and holds the point 1 ahead.
    EXPECT_EQ(run.eval("fmt(camera:getPlane(5).n) .. ' ' .. camera:getPlane(5).d"), "0 0 1 1");
    EXPECT_EQ(run.eval("type(camera:getPlane(1).d) .. ' ' .. type(camera:getPlane(6).n)"), "number table");
    // Planes count from 1 to 6, so these are the first numbers outside at either end.
    for (const char* number : {"0", "7"}) {
        EXPECT_EQ(run.run(std::string("camera:getPlane(") + number + ")"),
                  "test:1: bad argument #1 to 'getPlane' (invalid plane index)");
    }
    // A projection set is the projection read back, and its inverse undoes it.
    ok("p = camera:getProjectionMatrix() p.x[1] = 2 camera:setProjectionMatrix(p) q = camera:getProjectionMatrix() "
       "i = camera:getInverseProjectionMatrix()");
    EXPECT_EQ(run.eval("q.x[1] .. ' ' .. tostring(fmt(q.z) == fmt(p.z) and fmt(q.w) == fmt(p.w))"), "2 true");
    // The x scale was set to 2, so its inverse is 1/2.
    EXPECT_EQ(run.eval("i.x[1]"), "0.5");
    EXPECT_EQ(run.run("camera:setProjectionMatrix({x = {1, 0, 0, 0}})"),
              "test:1: bad argument #2 to 'setProjectionMatrix' (vec expected, got nil)");
}

TEST_F(CameraScript, ProjectingPointsAndRays) {
    EXPECT_EQ(run.eval("camera:projectWorldPoint({0, 0, -5})"), "nil");
    ok("p = camera:projectWorldPoint({0, 0, 51})");
    // The depth is far / (far - near) * (z - near) / z = 101 / 100 * 50 / 51 = 0.9902, and a point
    // on the axis falls in the middle, 0.5 0.5.
    EXPECT_EQ(run.eval("fmt(p)"), "0.5 0.5 0.9902");
    EXPECT_EQ(run.run("camera:projectWorldPoint(0, 0, 51)"),
              "test:1: bad argument #1 to 'projectWorldPoint' (vec expected, got number)");
    ok("ray = camera:getViewRay({0.5, 0.5})");
    EXPECT_EQ(run.eval("fmt(ray.pos) .. ' / ' .. fmt(ray.dir)"), "0 0 0 / 0 0 1");
    // A camera is a node: moving it moves its rays and its view-projection.
    ok("before = camera:getViewProjectionMatrix() camera:setPosition(0, 0, 10)");
    EXPECT_EQ(run.eval("fmt(camera:getWorldRay({0.5, 0.5}).pos)"), "0 0 10");
    EXPECT_EQ(run.eval("fmt(camera:getViewProjectionMatrix().w) == fmt(before.w)"), "false");
    // The camera now stands at z 10 looking along +z, so z 5 lies behind it and gives nil, as -5
    // did before the move.
    EXPECT_EQ(run.eval("camera:projectWorldPoint({0, 0, 5})"), "nil");
    ok("inverse = camera:getInverseViewProjectionMatrix()");
    EXPECT_EQ(run.run("camera:getViewRay(3)"), "test:1: bad argument #1 to 'getViewRay' (vec expected, got number)");
}

TEST_F(CameraScript, Controllers) {
    ok("controls = CameraControls.create(camera)");
    EXPECT_EQ(run.eval("controls:getScale()"), "1");
    EXPECT_EQ(run.eval("rawequal(controls:getCamera(), camera)"), "true");
    // The list is a global outside the script run, so a controller left over from elsewhere would
    // upset this count.
    ASSERT_EQ(cameraControlsList.size(), 1);
    ok("controls:setScale(2.5) other = Camera.create(1, 1, 1, 10) controls:setCamera(other)");
    EXPECT_EQ(run.eval("controls:getScale() .. ' ' .. tostring(rawequal(controls:getCamera(), other))"), "2.5 true");
    ok("scene = Scene.createSimpleScene() plain = scene:addNode()");
    EXPECT_EQ(run.run("controls:setCamera(plain)"),
              "test:1: bad argument #1 to 'setCamera' (Camera expected, got userdata)");
    EXPECT_EQ(run.run("CameraControls.create(plain)"), "test:1: bad argument #1 to 'create' (Camera expected, got userdata)");
    ok("controls:update(0.1)");
    // A camera that goes releases itself from its controller.
    ok("other:dispose()");
    EXPECT_EQ(run.eval("controls:getCamera()"), "nil");
    // Updating has to work while the controller holds no camera.
    ok("controls:update(0.1)");
    ok("controls:dispose()");
    EXPECT_TRUE(cameraControlsList.isEmpty());
    // Without a main Frame there is no window to switch into relative mouse mode.
    CameraControlsEx windowless(nullptr, 1.0f);
    core::Event press = {};
    press.type = core::EVENT_MOUSE_BUTTON;
    press.p3 = core::MOUSE_RIGHT;
    press.p5 = 1;
    EXPECT_TRUE(engine::CameraControls::offerToAll(&press));
}
