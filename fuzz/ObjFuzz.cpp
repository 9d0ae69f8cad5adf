// The Wavefront OBJ importer over untrusted text.

#include "support/Fuzz.h"
#include "support/FuzzRenderer.h"

#include "engine/Mesh.h"
#include "engine/MeshEntity.h"
#include "engine/Model.h"
#include "engine/Node.h"
#include "engine/RenderableMesh.h"

#include <memory>

namespace {

const char* const CUBE_VERTICES =
    "v -1 -1 -1\nv 1 -1 -1\nv -1 1 -1\nv 1 1 -1\nv -1 -1 1\nv 1 -1 1\nv -1 1 1\nv 1 1 1\n";

} // namespace

// OBJ files as other programs write them: comments, objects, groups, materials, texture
// coordinates and normals, and faces in each corner form.
void fuzzSeeds(fuzzing::Seeds& seeds) {
    const std::string header = "# exported\r\nmtllib cube.mtl\no Cube\n";
    const std::string extras = "vt 0 0\nvt 1 0\nvt 1 1\nvn 0 0 1\nvn 0 1 0\ns off\nusemtl Material\n";
    seeds.add(header + CUBE_VERTICES + "f 1 2 4\nf 1 4 3\nf 5 6 8\nf 5 8 7\n");
    seeds.add(header + CUBE_VERTICES + extras + "f 1/1 2/2 4/3\nf 1/1  4/3\t3/2\n");
    seeds.add(header + CUBE_VERTICES + extras + "g side\nf 1//1 2//1 4//2\r\nf 5/1/1 6/2/1 8/3/2\n");
    seeds.add(std::string(CUBE_VERTICES) + "f 1 2 3 4\n");
    seeds.add("v 0 0 0\nv 1 0 0\n# no faces\n");
}

void fuzzOne(const uint8_t* data, size_t size) {
    fuzzing::useMeshRenderer();
    fuzzing::serveFile("fuzz.obj", fuzzing::toString(data, size));
    std::unique_ptr<engine::Model> model(engine::importObj(true, "fuzz.obj"));
    engine::Mesh* mesh = model->getRoot()->getMeshEntity()->getMesh()->getSourceData();
    fuzzing::check(mesh && mesh->findDrawFault(false).isEmpty(), "an imported mesh can be drawn");
}
