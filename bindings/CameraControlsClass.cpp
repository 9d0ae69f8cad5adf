/*
 * Gives Lua scripts the camera controller as the class CameraControls. Each function first takes
 * its objects and numbers off the Lua stack with checks that raise script errors, then calls the
 * controller. create passes the new object to pushCounted for its handle, and the later calls get
 * it back from argument 1 with checkInstance.
 */
#include "CameraControlsEx.h"
#include "EngineClasses.h"
#include "EngineHandles.h"

#include "host/LuaBoundary.h"

#include "engine/Camera.h"

namespace {

int cameraControlsCreate(lua_State* L) {
    engine::Camera* camera = checkInstance<engine::Camera>(L, 1);
    // An absent or nil scale gives 1.0, while any other value that is not a number raises the
    // argument error.
    const float scale = static_cast<float>(luaL_optnumber(L, 2, 1.0));
    CameraControlsEx* controls = nullptr;
    catchAndRaise(L, [&] { controls = new CameraControlsEx(camera, scale); });
    pushCounted(L, controls);
    return 1;
}

int cameraControlsSetScale(lua_State* L) {
    CameraControlsEx* controls = checkInstance<CameraControlsEx>(L, 1);
    controls->setScale(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}

int cameraControlsSetCamera(lua_State* L) {
    CameraControlsEx* controls = checkInstance<CameraControlsEx>(L, 1);
    controls->setCamera(checkInstance<engine::Camera>(L, 2));
    return 0;
}

int cameraControlsGetScale(lua_State* L) {
    lua_pushnumber(L, checkInstance<CameraControlsEx>(L, 1)->getScale());
    return 1;
}

int cameraControlsGetCamera(lua_State* L) {
    engine::Camera* camera = checkInstance<CameraControlsEx>(L, 1)->getCamera();
    // Only the handle that scripts hold: the controller keeps no count of its camera.
    if (!camera || !pushExistingHandle(L, camera)) {
        // A controller without a camera and a camera without a handle both give nil, so the
        // function has one result on every path.
        lua_pushnil(L);
    }
    return 1;
}

int cameraControlsUpdate(lua_State* L) {
    CameraControlsEx* controls = checkInstance<CameraControlsEx>(L, 1);
    // Read ahead of the guarded call, so a bad argument raises its Lua error outside the lambda.
    const float dt = static_cast<float>(luaL_checknumber(L, 2));
    catchAndRaise(L, [&] { controls->update(dt); });
    return 0;
}

const luaL_Reg cameraControlsMethods[] = {
    {"create", cameraControlsCreate},
    {"setScale", cameraControlsSetScale},
    {"setCamera", cameraControlsSetCamera},
    {"getScale", cameraControlsGetScale},
    {"getCamera", cameraControlsGetCamera},
    {"update", cameraControlsUpdate},
    {nullptr, nullptr},
};

} // namespace

const ScriptClassDef CAMERA_CONTROLS_CLASS = {"CameraControls", ROOT_CLASS, cameraControlsMethods, nullptr};
