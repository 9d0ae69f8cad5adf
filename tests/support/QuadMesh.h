#pragma once

// A textured quad mesh for the renderers' frame tests.

#include "engine/Mesh.h"
#include "engine/MeshSegment.h"

#include <cstdint>

namespace testing_support {

// Returns a quad over the rectangle (x0, y0)-(x1, y1) of clip space at depth z, with
// texture coordinates (0, 0) at its top left and (1, 1) at its bottom right, as one
// segment of two triangles.
inline engine::Mesh* quadMesh(float x0, float y0, float x1, float y1, float z = 0.5f) {
    engine::Mesh* mesh = new engine::Mesh(4);
    const float positions[12] = {x0, y1, z, x1, y1, z, x1, y0, z, x0, y0, z};
    const float normals[12] = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
    const float texcoords[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    mesh->setVertexArray(engine::VERTEX_POSITION, engine::VERTEX_FLOAT, 3, positions);
    mesh->setVertexArray(engine::VERTEX_NORMAL, engine::VERTEX_FLOAT, 3, normals);
    mesh->setVertexArray(engine::VERTEX_TEXCOORD, engine::VERTEX_FLOAT, 2, texcoords);
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    mesh->setIndices(indices, 6);
    engine::MeshSegment& segment = mesh->addSegment();
    segment.primitiveType = engine::PRIMITIVE_TRIANGLES;
    segment.count = 2;
    mesh->computeBounds();
    return mesh;
}

} // namespace testing_support
