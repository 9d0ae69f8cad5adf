// The mesh record: reading untrusted records, the mesh operations on what was read, and
// the writer's record read back.

#include "support/Fuzz.h"
#include "support/ModelSeeds.h"

#include "core/src/Ray.h"

void fuzzSeeds(fuzzing::Seeds& seeds) {
    fuzzing::addMeshSeeds(seeds, fuzzing::sampleMeshes());
}

void fuzzOne(const uint8_t* data, size_t size) {
    const std::unique_ptr<core::ByteArrayInputStream> in = fuzzing::streamOf(data, size);
    if (!in) {
        return;
    }
    const core::Ref<engine::Mesh> mesh(engine::Mesh::read(*in));
    fuzzing::check(mesh->findDrawFault(true).isEmpty(), "a mesh that reads can be drawn");

    // What the writer makes of it reads back and writes the same bytes again.
    core::ByteArrayOutputStream out(core::BYTE_ORDER_LITTLE_ENDIAN);
    engine::Mesh::write(*mesh, out);
    core::ByteArrayInputStream back(out.getData(), out.getSize(), false, core::BYTE_ORDER_LITTLE_ENDIAN);
    core::Ref<engine::Mesh> again;
    fuzzing::mustSucceed("a written mesh reads back", [&] { again = engine::Mesh::read(back); });
    core::ByteArrayOutputStream outAgain(core::BYTE_ORDER_LITTLE_ENDIAN);
    engine::Mesh::write(*again, outAgain);
    fuzzing::check(fuzzing::bytesOf(outAgain) == fuzzing::bytesOf(out), "a mesh read back writes the same bytes");

    // The operations a loaded mesh meets: they skip what lies outside its arrays.
    float distance;
    mesh->raycast(core::Ray(core::Vec3(0, 10, 0), core::Vec3(0, -1, 0)), distance);
    mesh->computeVertexNormals();
    mesh->triangulate();
    mesh->weldVertices();
    fuzzing::check(mesh->findDrawFault(true).isEmpty(), "the mesh operations keep a mesh drawable");
}
