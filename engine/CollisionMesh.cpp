#include "CollisionMesh.h"

#include "PhysicsEngine.h"

#include "core/src/DebugPrint.h"
#include "core/src/Exception.h"
#include "core/src/Ref.h"

#include <cstring>

namespace engine {

namespace {

// Constant-initialised, so meshes destroyed at exit still find it.
core::Array<CollisionMesh*> liveList;

// Returns a new, empty collision mesh of an engine, owned by the caller.
CollisionMesh* makeEmpty(PhysicsEngine* engine) {
    CollisionMesh* mesh = engine->createCollisionMesh();
    if (!mesh) {
        throw core::Exception("The physics engine made no collision mesh");
    }
    return mesh;
}

} // namespace

CollisionMesh::CollisionMesh() { liveList.append(this); }

CollisionMesh::~CollisionMesh() { liveList.removeValue(this); }

const core::Array<CollisionMesh*>& CollisionMesh::getLiveList() { return liveList; }

CollisionMesh* CollisionMesh::create(Mesh* mesh, int param) {
    if (!mesh) {
        throw core::Exception("No mesh to make a collision mesh from");
    }
    PhysicsEngine* engine = PhysicsEngine::getCurrent();
    if (!engine) {
        throw core::Exception("Cannot create a collision mesh: there is no physics engine");
    }
    // A mesh whose building fails is destroyed here, so the list never keeps a broken one.
    core::ScopedPtr<CollisionMesh> collisionMesh(makeEmpty(engine));
    collisionMesh->initFromMesh(mesh, param);
    return collisionMesh.release();
}

CollisionMesh* CollisionMesh::load(const char* fileName) {
    const char* name = fileName ? fileName : "";
    // Meshes made from meshes, and those of a back end that keeps no names, are unnamed;
    // an empty name must not hand one of them out as a loaded file.
    if (*name) {
        for (CollisionMesh* mesh : liveList) {
            if (strcmp(mesh->m_name.c_str(), name) == 0) {
                return mesh;
            }
        }
    }
    PhysicsEngine* engine = PhysicsEngine::getCurrent();
    if (!engine) {
        throw core::Exception("Cannot load collision mesh %s: there is no physics engine", name);
    }
    debugPrint("Load collision mesh %s\n", name);
    core::ScopedPtr<CollisionMesh> collisionMesh(makeEmpty(engine));
    collisionMesh->loadFromFile(name);
    return collisionMesh.release();
}

} // namespace engine
