#pragma once

#include "core/src/Array.h"
#include "core/src/String.h"

namespace engine {

class Mesh;

// The triangles of a static collision shape, made by the current physics engine and
// owned by its counted handles. Every collision mesh is in one process-wide list
// (holding no count) while it lives; a back end's loadFromFile names the mesh after its
// file, and load finds a named mesh again instead of loading it twice.
class CollisionMesh {
public:
    // Leaves the list.
    virtual ~CollisionMesh();
    CollisionMesh(const CollisionMesh&) = delete;
    CollisionMesh& operator=(const CollisionMesh&) = delete;

    // Builds the shape from a mesh's triangles; the number belongs to the back end.
    virtual void initFromMesh(Mesh* mesh, int param) = 0;
    // Reads the shape from a file and takes the file's name; throws core::Exception.
    virtual void loadFromFile(const char* fileName) = 0;

    // Returns the name that a load gave ("" until then).
    const core::String& getName() const { return m_name; }

    // Returns a new collision mesh of the current physics engine built from a mesh;
    // throws core::Exception without an engine or a mesh, or when building fails (the
    // new mesh is then destroyed).
    static CollisionMesh* create(Mesh* mesh, int param);
    // Returns the first collision mesh named fileName (exact comparison; an empty name
    // finds none), else prints "Load collision mesh %s\n" and returns a new mesh of the
    // current physics engine loaded from the file. Throws core::Exception without an
    // engine or when loading fails (the new mesh is then destroyed).
    static CollisionMesh* load(const char* fileName);
    // Returns every collision mesh, oldest first.
    static const core::Array<CollisionMesh*>& getLiveList();

protected:
    // Enters the list with an empty name.
    CollisionMesh();
    // Sets the name under which load finds the mesh (a back end's loadFromFile calls it).
    void setName(const char* name) { m_name = name; }

private:
    core::String m_name;
};

} // namespace engine
