/*
 * Gives scripts the Camera class: creation, projection matrices, clip planes, picking rays and
 * point projection. Results computed inside catchAndRaise are stored in a local and pushed
 * afterwards, which keeps Lua errors raised by the push out of the C++ call. Planes are numbered
 * from 1 for scripts and from 0 in the engine.
 */
#include "Conversions.h"
#include "EngineClasses.h"
#include "EngineHandles.h"

#include "host/LuaBoundary.h"
#include "host/ScriptNumbers.h"

#include "engine/Camera.h"

namespace {

using engine::Camera;

int cameraCreate(lua_State* L) {
    // The four numbers are narrowed to float and passed on as they are; no unit is converted and
    // no range is tested here.
    const float fov = static_cast<float>(luaL_checknumber(L, 1));
    const float aspect = static_cast<float>(luaL_checknumber(L, 2));
    const float nearDistance = static_cast<float>(luaL_checknumber(L, 3));
    const float farDistance = static_cast<float>(luaL_checknumber(L, 4));
    Camera* camera = nullptr;
    catchAndRaise(L, [&] { camera = new Camera(fov, aspect, nearDistance, farDistance); });
    pushCounted(L, camera);
    return 1;
}

int cameraSetProjectionMatrix(lua_State* L) {
    // Read before the handle, so if both arguments are wrong the script hears about the matrix.
    const core::Mat4 projection = checkMat4(L, 2);
    Camera* camera = checkInstance<Camera>(L, 1);
    catchAndRaise(L, [&] { camera->setProjectionMatrix(projection); });
    return 0;
}

int cameraGetProjectionMatrix(lua_State* L) {
    // Read without catchAndRaise, unlike the view projection getters below, so this getter and the
    // inverse one must not throw.
    pushMat4(L, checkInstance<Camera>(L, 1)->getProjectionMatrix());
    return 1;
}

int cameraGetInverseProjectionMatrix(lua_State* L) {
    pushMat4(L, checkInstance<Camera>(L, 1)->getInverseProjectionMatrix());
    return 1;
}

int cameraGetViewProjectionMatrix(lua_State* L) {
    Camera* camera = checkInstance<Camera>(L, 1);
    core::Mat4 m;
    catchAndRaise(L, [&] { m = camera->getViewProjectionMatrix(); });
    pushMat4(L, m);
    return 1;
}

int cameraGetInverseViewProjectionMatrix(lua_State* L) {
    Camera* camera = checkInstance<Camera>(L, 1);
    core::Mat4 m;
    catchAndRaise(L, [&] { m = camera->getInverseViewProjectionMatrix(); });
    pushMat4(L, m);
    return 1;
}

int cameraGetPlane(lua_State* L) {
    Camera* camera = checkInstance<Camera>(L, 1);
    const int64_t number = checkClampedInteger(L, 2);
    // Compared as int64_t before the cast to int: 4294967297 cast first would become 1 and pass as
    // a valid plane. Scripts count from 1, so 1 gives getPlane(0) and 6 gives getPlane(5), while 0
    // and 7 raise an argument error.
    if (number < 1 || number > 6) {
        return luaL_argerror(L, 2, "invalid plane index");
    }
    core::Vec4 plane;
    catchAndRaise(L, [&] { plane = camera->getPlane(static_cast<int>(number) - 1); });
    // Room for the two named fields: n holds x, y and z of the plane as a vec, and d holds its w.
    lua_createtable(L, 0, 2);
    pushVec3(L, core::Vec3(plane.x, plane.y, plane.z));
    // The value is on top and the table just below it, hence -2; lua_setfield pops the value, so
    // the table is on top again for the next field.
    lua_setfield(L, -2, "n");
    lua_pushnumber(L, plane.w);
    lua_setfield(L, -2, "d");
    return 1;
}

int cameraGetNear(lua_State* L) {
    Camera* camera = checkInstance<Camera>(L, 1);
    float distance = 0.0f;
    catchAndRaise(L, [&] { distance = camera->getNear(); });
    lua_pushnumber(L, distance);
    return 1;
}

int cameraGetFar(lua_State* L) {
    Camera* camera = checkInstance<Camera>(L, 1);
    float distance = 0.0f;
    catchAndRaise(L, [&] { distance = camera->getFar(); });
    lua_pushnumber(L, distance);
    return 1;
}

int cameraGetViewRay(lua_State* L) {
    Camera* camera = checkInstance<Camera>(L, 1);
    // Checked before the lambda, so a bad point raises without entering catchAndRaise.
    const core::Vec2 point = checkVec2(L, 2);
    core::Ray ray;
    catchAndRaise(L, [&] { ray = camera->getViewRay(point); });
    pushRay(L, ray);
    return 1;
}

int cameraGetWorldRay(lua_State* L) {
    Camera* camera = checkInstance<Camera>(L, 1);
    const core::Vec2 point = checkVec2(L, 2);
    core::Ray ray;
    // Differs from getViewRay only in the camera call: the point is read and the ray pushed in the
    // same way.
    catchAndRaise(L, [&] { ray = camera->getWorldRay(point); });
    pushRay(L, ray);
    return 1;
}

int cameraProjectWorldPoint(lua_State* L) {
    Camera* camera = checkInstance<Camera>(L, 1);
    const core::Vec3 point = checkVec3(L, 2);
    core::Vec3 projected;
    catchAndRaise(L, [&] { projected = camera->projectWorldPoint(point); });
    // A negative depth: behind or at the eye.
    if (projected.z < 0.0f) {
        // The script gets nil instead of a misleading position, so it has to test the result
        // before using it.
        lua_pushnil(L);
    } else {
        // A depth of exactly 0 is not negative, so it still comes back as a vector; z carries the
        // depth.
        pushVec3(L, projected);
    }
    return 1;
}

const luaL_Reg cameraMethods[] = {
    {"create", cameraCreate},
    {"setProjectionMatrix", cameraSetProjectionMatrix},
    {"getProjectionMatrix", cameraGetProjectionMatrix},
    {"getInverseProjectionMatrix", cameraGetInverseProjectionMatrix},
    {"getViewProjectionMatrix", cameraGetViewProjectionMatrix},
    {"getInverseViewProjectionMatrix", cameraGetInverseViewProjectionMatrix},
    {"getPlane", cameraGetPlane},
    {"getNear", cameraGetNear},
    {"getFar", cameraGetFar},
    {"getViewRay", cameraGetViewRay},
    {"getWorldRay", cameraGetWorldRay},
    {"projectWorldPoint", cameraProjectWorldPoint},
    {nullptr, nullptr},
};

} // namespace

// Based on Node, so a camera's handle passes where a Node is checked, as in
// AnimationController.create. No property list is given, so this definition names only methods.
const ScriptClassDef CAMERA_CLASS = {"Camera", "Node", cameraMethods, nullptr};
