#include "Conversions.h"
#include "EngineClasses.h"
#include "EngineHandles.h"

#include "host/LuaBoundary.h"
#include "host/ScriptNumbers.h"

#include "engine/Model.h"
#include "engine/Node.h"
#include "engine/Scene.h"

namespace {

using engine::Model;

int modelLoad(lua_State* L) {
    const char* name = checkFileName(L, 1);
    const bool keepSource = optBoolean(L, 2, false);
    // Its meshes become renderables of the engine's renderer.
    checkUsableRenderer(L);
    Model* model = nullptr;
    catchAndRaise(L, [&] { model = Model::load(name, keepSource); });
    pushCounted(L, model);
    return 1;
}

// Disposes the handles of a model's nodes when only one count holds it, the count whose
// release destroys it and its nodes (the cleanup of model handles). While another count
// holds the model, its nodes and their handles stay.
void disposeNodeHandlesOfLastCount(lua_State* L, void* object) {
    Model* model = static_cast<Model*>(object);
    const int* count = core::refCounts.find(model);
    if (!count || *count <= 1) {
        for (int i = 0; i < model->getNodeCount(); ++i) {
            disposeHandleOf(L, model->getNode(i));
        }
    }
}

int modelInstantiate(lua_State* L) {
    Model* model = checkInstance<Model>(L, 1);
    engine::Scene* scene = checkInstance<engine::Scene>(L, 2);
    engine::Node* root = nullptr;
    catchAndRaise(L, [&] { root = model->instantiate(scene); });
    findOrPushNode(L, root);
    return 1;
}

int modelGetNodeCount(lua_State* L) {
    lua_pushinteger(L, checkInstance<Model>(L, 1)->getNodeCount());
    return 1;
}

int modelGetNode(lua_State* L) {
    Model* model = checkInstance<Model>(L, 1);
    const int64_t index = checkClampedInteger(L, 2);
    if (index < 1 || index > model->getNodeCount()) {
        return luaL_argerror(L, 2, "invalid node index");
    }
    findOrPushNode(L, model->getNode(static_cast<int>(index) - 1));
    return 1;
}

int modelFindNode(lua_State* L) {
    Model* model = checkInstance<Model>(L, 1);
    const char* name = luaL_checkstring(L, 2);
    engine::Node* root = model->getRoot();
    findOrPushNode(L, root ? root->findNode(name) : nullptr);
    return 1;
}

const luaL_Reg modelMethods[] = {
    {"load", modelLoad},
    {"dispose", disposeOwnHandle<Model>},
    {"__gc", disposeOwnHandle<Model>},
    {"instantiate", modelInstantiate},
    {"getNodeCount", modelGetNodeCount},
    {"getNode", modelGetNode},
    {"findNode", modelFindNode},
    {nullptr, nullptr},
};

} // namespace

const ScriptClassDef MODEL_CLASS = {"Model", ROOT_CLASS, modelMethods, nullptr, nullptr, disposeNodeHandlesOfLastCount};
