#include "Conversions.h"
#include "EngineClasses.h"
#include "EngineHandles.h"
#include "OptionTables.h"

#include "host/LuaBoundary.h"
#include "host/ScriptNumbers.h"

#include "engine/LightEntity.h"
#include "engine/Mesh.h"
#include "engine/MeshEntity.h"
#include "engine/Node.h"
#include "engine/RenderableMesh.h"
#include "engine/Scene.h"

#include <cmath>
#include <cstring>

namespace {

using engine::Node;
using engine::Scene;

// Disposes the handle of every node the scene's list holds.
class NodeHandleDisposer : public engine::NodeVisitor {
public:
    explicit NodeHandleDisposer(lua_State* state) : L(state) {}
    void visit(Node* node) override { disposeHandleOf(L, node); }

private:
    lua_State* L;
};

// Collects the nodes a query reports.
class NodeCollector : public engine::NodeVisitor {
public:
    explicit NodeCollector(core::Array<Node*>& nodes) : m_nodes(nodes) {}
    void visit(Node* node) override { m_nodes.append(node); }

private:
    core::Array<Node*>& m_nodes;
};

// Disposes the handles of every node of a scene, which go with it (the cleanup of Scene
// handles).
void disposeNodeHandles(lua_State* L, void* scene) {
    NodeHandleDisposer disposer(L);
    static_cast<Scene*>(scene)->queryAll(disposer);
}

int sceneCreateSimpleScene(lua_State* L) {
    Scene* scene = nullptr;
    catchAndRaise(L, [&] { scene = Scene::createSimpleScene(); });
    pushCounted(L, scene);
    return 1;
}

int sceneCreateQuadTreeScene(lua_State* L) {
    const float size = static_cast<float>(luaL_checknumber(L, 1));
    const int levels = checkInt32(L, 2);
    Scene* scene = nullptr;
    catchAndRaise(L, [&] { scene = Scene::createQuadTreeScene(size, levels); });
    pushCounted(L, scene);
    return 1;
}

int sceneAddNode(lua_State* L) {
    Scene* scene = checkInstance<Scene>(L, 1);
    Node* node = nullptr;
    catchAndRaise(L, [&] { node = scene->addNode(); });
    findOrPushNode(L, node);
    return 1;
}

// Deletes a node that Scene::takeNodes handed over.
void deleteNode(void* node) { delete static_cast<Node*>(node); }

int sceneRemoveNode(lua_State* L) {
    Scene* scene = checkInstance<Scene>(L, 1);
    Node* node = checkInstance<Node>(L, 2);
    bool recursive = false;
    if (!lua_isnone(L, 3)) {
        luaL_checktype(L, 3, LUA_TBOOLEAN);
        recursive = lua_toboolean(L, 3) != 0;
    }
    // Only the scene's own nodes: a camera or a listener belongs to its handle, and a
    // node of another scene to that scene.
    if (node->getScene() != scene) {
        return luaL_argerror(L, 2, "node is not in this scene");
    }
    // The nodes leave the scene at once and their handles are disposed, but script code
    // run inside another native call (a finalizer at an allocation) may remove a node that
    // call holds, or one of the scene it holds: each node is freed once no call under way
    // holds it or the scene. Neither step raises or allocates on the Lua side.
    catchAndRaise(L, [&] {
        for (Node* gone : scene->takeNodes(node, recursive)) {
            disposeHandleOf(L, gone);
            releaseObjectWhenUnheld(L, deleteNode, gone, scene);
        }
    });
    return 0;
}

int sceneFindNode(lua_State* L) {
    Scene* scene = checkInstance<Scene>(L, 1);
    findOrPushNode(L, scene->findNode(luaL_checkstring(L, 2)));
    return 1;
}

int sceneQuery(lua_State* L) {
    const char* type = luaL_checkstring(L, 2);
    // The shape is read before the scene, since reading its fields may run script code
    // that disposes the scene.
    core::Sphere sphere;
    core::Aabb box;
    core::Ray ray;
    int kind = 0;
    if (strcmp(type, "all") == 0) {
        kind = 0;
    } else if (strcmp(type, "box") == 0) {
        kind = 1;
        box = checkBox(L, 3);
    } else if (strcmp(type, "sphere") == 0) {
        kind = 2;
        sphere = checkSphere(L, 3);
    } else if (strcmp(type, "ray") == 0) {
        kind = 3;
        ray = checkRay(L, 3);
    } else {
        return luaL_argerror(L, 2, "invalid query type");
    }
    Scene* scene = checkInstance<Scene>(L, 1);
    // The nodes are collected into a box that Lua owns, so that nothing of the engine's is
    // on the stack while handles are made.
    core::Array<Node*>* nodes = pushNativeBox<core::Array<Node*>>(L);
    catchAndRaise(L, [&] {
        NodeCollector collector(*nodes);
        switch (kind) {
        case 0:
            scene->queryAll(collector);
            break;
        case 1:
            scene->queryBox(box, collector);
            break;
        case 2:
            scene->querySphere(sphere, collector);
            break;
        default:
            scene->queryRay(ray, collector);
            break;
        }
    });
    // The call holds every node it found until their handles are made.
    const int count = nodes->size();
    for (int i = 0; i < count; ++i) {
        holdObject(L, ScriptClass<Node>::NAME, (*nodes)[i]);
    }
    lua_createtable(L, count, 0);
    for (int i = 0; i < count; ++i) {
        findOrPushNode(L, (*nodes)[i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

int sceneCreateMesh(lua_State* L) {
    Scene* scene = checkInstance<Scene>(L, 1);
    engine::Mesh* mesh = toObject<engine::Mesh>(L, 2);
    engine::RenderableMesh* renderable = nullptr;
    if (mesh) {
        if (mesh->getNumIndices() == 0) {
            return luaL_error(L, "mesh does not have indices");
        }
        // A renderable is made through the engine's renderer.
        checkEngine(L);
    } else {
        renderable = toObject<engine::RenderableMesh>(L, 2);
    }
    Node* node = nullptr;
    catchAndRaise(L, [&] {
        core::Ref<engine::RenderableMesh> drawn(mesh ? engine::RenderableMesh::create(mesh, false) : renderable);
        core::Ref<engine::MeshEntity> entity(new engine::MeshEntity(drawn.get()));
        node = scene->addNode();
        node->setRenderEntity(entity.get());
    });
    findOrPushNode(L, node);
    return 1;
}

// Returns the unit vector of a direction argument; raises for one without a length.
core::Vec3 checkDirection(lua_State* L, int index) {
    const core::Vec3 direction = checkVec3(L, index);
    const float length = direction.length();
    if (!(length > 0.0f) || !std::isfinite(length)) {
        luaL_argerror(L, index, "direction has no length");
    }
    return direction * (1.0f / length);
}

int sceneCreateLight(lua_State* L) {
    Scene* scene = checkInstance<Scene>(L, 1);
    const int type = checkEnum(LIGHT_TYPE_OPTIONS, 2, L);
    // Every argument is read before anything is made, so that a wrong one leaves no
    // half-made light in the scene.
    const core::Vec3 colour = checkVec3(L, 3);
    core::Vec3 direction;
    core::Vec3 position;
    float range = 0.0f;
    float spotAngle = 0.0f;
    switch (type) {
    case engine::LIGHT_DIRECTIONAL:
        direction = checkDirection(L, 4);
        break;
    case engine::LIGHT_POINT:
        position = checkVec3(L, 4);
        range = static_cast<float>(luaL_checknumber(L, 5));
        break;
    case engine::LIGHT_SPOT:
        direction = checkDirection(L, 4);
        range = static_cast<float>(luaL_checknumber(L, 5));
        spotAngle = static_cast<float>(luaL_checknumber(L, 6));
        break;
    default:
        break;
    }
    Node* node = nullptr;
    catchAndRaise(L, [&] {
        core::Ref<engine::LightEntity> light(new engine::LightEntity(type));
        light->setColor(colour);
        node = scene->addNode();
        node->setRenderEntity(light.get());
        switch (type) {
        case engine::LIGHT_DIRECTIONAL:
            node->lookAt(direction);
            break;
        case engine::LIGHT_POINT:
            node->setLocalTranslation(position);
            light->setLightRange(range);
            break;
        case engine::LIGHT_SPOT:
            node->lookAt(direction);
            light->setLightRange(range);
            light->setSpotAngle(spotAngle);
            break;
        default:
            break;
        }
    });
    findOrPushNode(L, node);
    return 1;
}

const luaL_Reg sceneMethods[] = {
    {"__gc", disposeOwnHandle<Scene>},
    {"dispose", disposeOwnHandle<Scene>},
    {"createSimpleScene", sceneCreateSimpleScene},
    {"createQuadTreeScene", sceneCreateQuadTreeScene},
    {"addNode", sceneAddNode},
    {"removeNode", sceneRemoveNode},
    {"findNode", sceneFindNode},
    {"query", sceneQuery},
    {"createMesh", sceneCreateMesh},
    {"createLight", sceneCreateLight},
    {nullptr, nullptr},
};

} // namespace

// A scene's nodes go with it: their handles are disposed with the scene's.
const ScriptClassDef SCENE_CLASS = {"Scene", ROOT_CLASS, sceneMethods, nullptr, nullptr, disposeNodeHandles};
