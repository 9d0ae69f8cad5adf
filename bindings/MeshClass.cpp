/*
 * Lets Lua scripts build, edit, inspect and raycast meshes. A typical function checks its
 * arguments, calls the engine inside catchAndRaise and pushes plain numbers, tables or handles.
 * The functions that make a mesh share pushNewMesh, and the vertex arrays share two templates that
 * take a layout. Allocating in Lua may run finalizers that change the very mesh in use, so sizes
 * and pointers are read, or read again, after an allocation. Vertex indices keep the engine's
 * count from 0, while segment numbers count from 1.
 */
#include "Conversions.h"
#include "EngineClasses.h"
#include "EngineHandles.h"
#include "OptionTables.h"

#include "host/LuaBoundary.h"
#include "host/ScriptNumbers.h"

#include "engine/Material.h"
#include "engine/Mesh.h"

#include "core/src/Ray.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

using engine::Mesh;

// Makes a mesh inside the catch and pushes its owning handle.
template <typename Make> int pushNewMesh(lua_State* L, Make make) {
    Mesh* mesh = nullptr;
    catchAndRaise(L, [&] { mesh = make(); });
    pushCounted(L, mesh);
    return 1;
}

int meshCreate(lua_State* L) {
    // Without an argument the mesh starts with 0 vertices; setNumVertices can size it later. The
    // vertex count has to be right before the arrays are set, as setArray compares table lengths
    // with it.
    const int vertices = optInt32(L, 1, 0);
    return pushNewMesh(L, [&] { return new Mesh(vertices); });
}

int meshCreatePlane(lua_State* L) {
    const float width = static_cast<float>(luaL_checknumber(L, 1));
    const float depth = static_cast<float>(luaL_checknumber(L, 2));
    // Scripts choose only the width and the depth; the last two arguments are fixed at 1.
    return pushNewMesh(L, [&] { return Mesh::createPlane(width, depth, 1.0f, 1.0f); });
}

int meshCreateTetrahedron(lua_State* L) {
    return pushNewMesh(L, [] { return Mesh::createTetrahedron(); });
}

int meshCreateBox(lua_State* L) {
    // Sizes are given all together or not at all. No argument makes a 2 by 2 by 2 box and three
    // replace every size, while one, two or four raise an error. An explicit nil counts as an
    // argument.
    float sizes[3] = {2.0f, 2.0f, 2.0f};
    const int arguments = lua_gettop(L);
    if (arguments == 3) {
        for (int i = 0; i < 3; ++i) {
            sizes[i] = static_cast<float>(luaL_checknumber(L, i + 1));
        }
    } else if (arguments != 0) {
        return luaL_error(L, "invalid number of args");
    }
    return pushNewMesh(L, [&] { return Mesh::createBox(sizes[0], sizes[1], sizes[2]); });
}

int meshCreateSphere(lua_State* L) {
    const int subdivisions = optInt32(L, 1, 4);
    return pushNewMesh(L, [&] { return Mesh::createSphere(subdivisions); });
}

int meshCreateCone(lua_State* L) {
    const int segments = optInt32(L, 1, 8);
    return pushNewMesh(L, [&] { return Mesh::createCone(segments); });
}

int meshLoad(lua_State* L) {
    const char* name = checkFileName(L, 1);
    return pushNewMesh(L, [&] { return Mesh::load(name); });
}

int meshClone(lua_State* L) {
    Mesh* source = checkInstance<Mesh>(L, 1);
    // The new mesh is copy-constructed from the source and gets a handle of its own.
    return pushNewMesh(L, [&] { return new Mesh(*source); });
}

int meshSetNumVertices(lua_State* L) {
    Mesh* mesh = checkInstance<Mesh>(L, 1);
    const int vertices = checkInt32(L, 2);
    catchAndRaise(L, [&] { mesh->setNumVertices(vertices); });
    return 0;
}

// The layouts of the vertex arrays that scripts reach, by slot.
struct ArrayLayout {
    // The slot, element type and elements per vertex go together to the engine, both to set an
    // array and to ask for one.
    int slot;
    int type;
    int dimension;
};
// These are template arguments by reference, so they must stay objects with static storage. The
// dimension sets the length of a script's flat table: for 10 vertices, positions take 30 numbers,
// colors 40 and texcoords 20.
const ArrayLayout POSITIONS = {engine::VERTEX_POSITION, engine::VERTEX_FLOAT, 3};
const ArrayLayout NORMALS = {engine::VERTEX_NORMAL, engine::VERTEX_FLOAT, 3};
const ArrayLayout TANGENTS = {engine::VERTEX_TANGENT, engine::VERTEX_FLOAT, 3};
const ArrayLayout BITANGENTS = {engine::VERTEX_BITANGENT, engine::VERTEX_FLOAT, 3};
const ArrayLayout COLORS = {engine::VERTEX_COLOR, engine::VERTEX_UINT8, 4};
const ArrayLayout TEXCOORDS = {engine::VERTEX_TEXCOORD, engine::VERTEX_FLOAT, 2};

// Sets one vertex array from a flat table, or passes a null pointer to the engine when the
// argument is nil. The table must hold exactly the vertex count times the dimension; a shorter or
// longer one raises an error before the mesh is touched.
template <const ArrayLayout& Layout> int setArray(lua_State* L) {
    Mesh* mesh = checkInstance<Mesh>(L, 1);
    const void* data = nullptr;
    if (!lua_isnil(L, 2)) {
        // The product is formed in size_t, the type lua_objlen returns, and is kept to be compared
        // again after the copy.
        const size_t expected = static_cast<size_t>(mesh->getNumVertices()) * Layout.dimension;
        if (lua_objlen(L, 2) != expected) {
            return luaL_argerror(L, 2, "invalid data");
        }
        int count = 0;
        data = Layout.type == engine::VERTEX_UINT8 ? static_cast<const void*>(checkByteArray(L, 2, count))
                                                   : static_cast<const void*>(checkFloatArray(L, 2, count));
        // Making the copy can run finalizers, which may resize the mesh.
        if (static_cast<size_t>(mesh->getNumVertices()) * Layout.dimension != expected) {
            return luaL_argerror(L, 2, "invalid data");
        }
    }
    catchAndRaise(L, [&] { mesh->setVertexArray(Layout.slot, Layout.type, Layout.dimension, data); });
    return 0;
}

// Returns one vertex array as a flat table, or nil when the mesh has no array of exactly this
// slot, type and dimension.
template <const ArrayLayout& Layout> int getArray(lua_State* L) {
    Mesh* mesh = checkInstance<Mesh>(L, 1);
    // Only a slot of the layout scripts know is read; any other holds something else.
    if (!mesh->getVertexArray(Layout.slot, Layout.type, Layout.dimension)) {
        lua_pushnil(L);
        return 1;
    }
    // The table is made first: making it can run finalizers, which may change the mesh.
    // The array is read only then, as far as it and the table both reach.
    const int made = mesh->getNumVertices() * Layout.dimension;
    lua_createtable(L, made, 0);
    const void* data = mesh->getVertexArray(Layout.slot, Layout.type, Layout.dimension);
    // If a finalizer cut a mesh of 10 vertices down to 4, a position table made for 30 numbers
    // gets min(30, 12) = 12. If the array itself went away, data is null and the count is 0, so
    // nothing is read through it.
    const int count = data ? std::min(made, mesh->getNumVertices() * Layout.dimension) : 0;
    // The engine returns an untyped pointer, so the layout's type decides whether it is read as
    // bytes or as floats.
    if (Layout.type == engine::VERTEX_UINT8) {
        setNumbers(L, static_cast<const uint8_t*>(data), count);
    } else {
        setNumbers(L, static_cast<const float*>(data), count);
    }
    return 1;
}

// Replaces the indices with those of a table. They are vertex numbers from 0, so with 4 vertices 0
// to 3 are valid. The whole table is checked into a buffer first, and a wrong index leaves the
// mesh as it was.
int meshSetIndices(lua_State* L) {
    Mesh* mesh = checkInstance<Mesh>(L, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    const size_t length = lua_objlen(L, 2);
    // With 4-byte indices the limit is 536870911 entries. That keeps the count within int and the
    // byte size below, extra byte included, under INT_MAX.
    if (length > static_cast<size_t>(INT_MAX) / sizeof(uint32_t)) {
        return luaL_argerror(L, 2, "table too long");
    }
    const int count = static_cast<int>(length);
    // Lua owns the buffer, because the argument error in the loop leaves the function without
    // freeing anything. It stays on the stack, and so alive, until the call ends. The extra byte
    // keeps the size above zero for an empty table.
    uint32_t* indices = static_cast<uint32_t*>(lua_newuserdata(L, static_cast<size_t>(count) * sizeof(uint32_t) + 1));
    // Read after the allocation, whose finalizers may resize the mesh.
    const lua_Number vertices = mesh->getNumVertices();
    for (int i = 0; i < count; ++i) {
        // A raw read runs no metamethod, so no script code can resize the mesh between the count
        // read above and the checks.
        lua_rawgeti(L, 2, i + 1);
        // Fractions are cut toward zero before the test: 2.9 becomes 2.
        const lua_Number index = std::trunc(lua_tonumber(L, -1));
        lua_pop(L, 1);
        // Written as a negated range so that NaN, which fails every comparison, is refused too.
        // The test comes before the cast, which is undefined for a value outside the range of
        // uint32_t.
        if (!(index >= 0 && index < vertices)) {
            return luaL_argerror(L, 2, "invalid vertex index");
        }
        indices[i] = static_cast<uint32_t>(index);
    }
    catchAndRaise(L, [&] { mesh->setIndices(indices, count); });
    return 0;
}

int meshClearSegments(lua_State* L) {
    Mesh* mesh = checkInstance<Mesh>(L, 1);
    catchAndRaise(L, [&] { mesh->clearSegments(); });
    return 0;
}

int meshAddSegment(lua_State* L) {
    Mesh* mesh = checkInstance<Mesh>(L, 1);
    // Every argument is checked before the segment is added, so that a wrong one adds
    // nothing.
    engine::Material* material = checkInstance<engine::Material>(L, 2);
    const int primitive = checkEnum(SEGMENT_PRIMITIVE_OPTIONS, 3, L);
    const int firstIndex = checkInt32(L, 4);
    const int count = checkInt32(L, 5);
    catchAndRaise(L, [&] {
        // The fields are filled through the reference at once, with no other call on the mesh in
        // between that might move the segment list.
        engine::MeshSegment& segment = mesh->addSegment();
        segment.material = material;
        segment.primitiveType = primitive;
        // The first index is passed on unshifted, and getSegment returns it the same way, so
        // values read from one segment can be given to another.
        segment.firstIndex = firstIndex;
        segment.count = count;
    });
    return 0;
}

int meshGetNumVertices(lua_State* L) {
    lua_pushinteger(L, checkInstance<Mesh>(L, 1)->getNumVertices());
    return 1;
}

int meshGetNumIndices(lua_State* L) {
    lua_pushinteger(L, checkInstance<Mesh>(L, 1)->getNumIndices());
    return 1;
}

// Returns the indices as stored, without a shift to Lua's counting, so the values suit setIndices.
int meshGetIndices(lua_State* L) {
    Mesh* mesh = checkInstance<Mesh>(L, 1);
    // As getArray: the table first, then the indices as far as both reach.
    const int made = mesh->getIndices().size();
    lua_createtable(L, made, 0);
    const core::Array<uint32_t>& indices = mesh->getIndices();
    setNumbers(L, indices.data(), std::min(made, indices.size()));
    return 1;
}

int meshGetNumSegments(lua_State* L) {
    lua_pushinteger(L, checkInstance<Mesh>(L, 1)->getNumSegments());
    return 1;
}

int meshGetSegment(lua_State* L) {
    Mesh* mesh = checkInstance<Mesh>(L, 1);
    const int64_t number = checkClampedInteger(L, 2);
    // Segment numbers start at 1, so number 2 reads the engine's segment 1. A mesh without
    // segments refuses every number.
    if (number < 1 || number > mesh->getNumSegments()) {
        return luaL_argerror(L, 2, "invalid mesh segment index");
    }
    // Copied first: the segment list may change while the table is made (a finalizer
    // may change the mesh). The material's handle is made before anything else is
    // allocated: until it holds a count, the segment's may be all that keeps it.
    const engine::MeshSegment& segment = mesh->getSegment(static_cast<int>(number) - 1);
    const int firstIndex = segment.firstIndex;
    const int count = segment.count;
    const char* type = enumName(SEGMENT_PRIMITIVE_OPTIONS, segment.primitiveType);
    pushExistingOrNew(L, segment.material.get());
    lua_createtable(L, 0, 4);
    // The handle was pushed before the table. The swap puts the table below it, so that setfield
    // can take the handle from the top as the value.
    lua_insert(L, -2);
    lua_setfield(L, -2, "material");
    lua_pushinteger(L, firstIndex);
    lua_setfield(L, -2, "firstIndex");
    lua_pushinteger(L, count);
    lua_setfield(L, -2, "count");
    lua_pushstring(L, type);
    lua_setfield(L, -2, "type");
    return 1;
}

int meshGetBoundingSphere(lua_State* L) {
    // The sphere is copied out before the table is made, so a finalizer that changes the mesh
    // can't alter the values being pushed.
    const core::Sphere sphere = checkInstance<Mesh>(L, 1)->getBoundingSphere();
    lua_createtable(L, 0, 2);
    pushVec3(L, sphere.center);
    lua_setfield(L, -2, "pos");
    lua_pushnumber(L, sphere.radius);
    lua_setfield(L, -2, "radius");
    return 1;
}

int meshGetBoundingBox(lua_State* L) {
    pushBox(L, checkInstance<Mesh>(L, 1)->getBoundingBox());
    return 1;
}

int meshTransform(lua_State* L) {
    // The matrix is read before the mesh handle, as reading its rows may run script code. The mesh
    // pointer is then fetched with nothing left to read from the script.
    const core::Mat4x3 m = checkMat4x3(L, 2);
    Mesh* mesh = checkInstance<Mesh>(L, 1);
    catchAndRaise(L, [&] { mesh->transform(m); });
    return 0;
}

int meshTranslate(lua_State* L) {
    Mesh* mesh = checkInstance<Mesh>(L, 1);
    const core::Vec3 offset = checkVec3Args(L, 2);
    catchAndRaise(L, [&] { mesh->translate(offset); });
    return 0;
}

int meshRotate(lua_State* L) {
    // Read before the mesh for the same reason as in meshTransform.
    const core::Mat3 m = checkMat3(L, 2);
    Mesh* mesh = checkInstance<Mesh>(L, 1);
    catchAndRaise(L, [&] { mesh->rotate(m); });
    return 0;
}

int meshScale(lua_State* L) {
    Mesh* mesh = checkInstance<Mesh>(L, 1);
    const float factor = static_cast<float>(luaL_checknumber(L, 2));
    catchAndRaise(L, [&] { mesh->scale(factor); });
    return 0;
}

// Runs one of the mesh's geometry operations, which may throw.
template <void (Mesh::*Operation)()> int meshOperation(lua_State* L) {
    // The operation is a template argument, so each one gets its own plain function for the method
    // table and needs no state passed through Lua.
    Mesh* mesh = checkInstance<Mesh>(L, 1);
    catchAndRaise(L, [&] { (mesh->*Operation)(); });
    return 0;
}

// Casts a ray at the mesh. The boolean at index 3 is required and picks the query: true asks only
// whether anything is hit and returns one boolean, false returns four values: hit, distance,
// triangle and normal.
int meshRaycast(lua_State* L) {
    const core::Ray ray = checkRay(L, 2);
    luaL_checktype(L, 3, LUA_TBOOLEAN);
    Mesh* mesh = checkInstance<Mesh>(L, 1);
    if (lua_toboolean(L, 3)) {
        bool hit = false;
        catchAndRaise(L, [&] { hit = mesh->raycastAny(ray); });
        lua_pushboolean(L, hit);
        return 1;
    }
    bool hit = false;
    float distance = 0.0f;
    int triangle = -1;
    core::Vec3 normal;
    catchAndRaise(L, [&] { hit = mesh->raycast(ray, distance, &triangle, &normal); });
    lua_pushboolean(L, hit);
    // Without a hit there is no distance and no triangle.
    if (hit) {
        lua_pushnumber(L, distance);
        // The triangle number is the engine's, passed on without adding 1.
        lua_pushinteger(L, triangle);
    } else {
        lua_pushnil(L);
        lua_pushnil(L);
        // Whatever the query left in the normal is dropped on a miss. Four values are still
        // returned, so the results keep their positions.
        normal = core::Vec3();
    }
    pushVec3(L, normal);
    return 4;
}

// The setter and the getter of an array name the same layout, so a table from one fits the other
// while the vertex count stays the same. The null pair ends the list.
const luaL_Reg meshMethods[] = {
    {"create", meshCreate},
    {"createPlane", meshCreatePlane},
    {"createTetrahedron", meshCreateTetrahedron},
    {"createBox", meshCreateBox},
    {"createSphere", meshCreateSphere},
    {"createCone", meshCreateCone},
    {"load", meshLoad},
    {"clone", meshClone},
    {"setNumVertices", meshSetNumVertices},
    {"setVertexArray", setArray<POSITIONS>},
    {"setNormalArray", setArray<NORMALS>},
    {"setTangentArray", setArray<TANGENTS>},
    {"setBitangentArray", setArray<BITANGENTS>},
    {"setColorArray", setArray<COLORS>},
    {"setTexcoordArray", setArray<TEXCOORDS>},
    {"setIndices", meshSetIndices},
    {"clearSegments", meshClearSegments},
    {"addSegment", meshAddSegment},
    {"getVertexArray", getArray<POSITIONS>},
    {"getNormalArray", getArray<NORMALS>},
    {"getTangentArray", getArray<TANGENTS>},
    {"getBitangentArray", getArray<BITANGENTS>},
    {"getColorArray", getArray<COLORS>},
    {"getTexcoordArray", getArray<TEXCOORDS>},
    {"getNumVertices", meshGetNumVertices},
    {"getNumIndices", meshGetNumIndices},
    {"getIndices", meshGetIndices},
    {"getNumSegments", meshGetNumSegments},
    {"getSegment", meshGetSegment},
    {"getBoundingSphere", meshGetBoundingSphere},
    {"getBoundingBox", meshGetBoundingBox},
    {"transform", meshTransform},
    {"translate", meshTranslate},
    {"rotate", meshRotate},
    {"scale", meshScale},
    {"computeVertexNormals", meshOperation<&Mesh::computeVertexNormals>},
    {"computeTangentVectors", meshOperation<&Mesh::computeTangentVectors>},
    {"weldVertices", meshOperation<&Mesh::weldVertices>},
    {"triangulate", meshOperation<&Mesh::triangulate>},
    {"flipFaces", meshOperation<&Mesh::flipFaces>},
    {"raycast", meshRaycast},
    {nullptr, nullptr},
};

} // namespace

const ScriptClassDef MESH_CLASS = {"Mesh", ROOT_CLASS, meshMethods, nullptr};
