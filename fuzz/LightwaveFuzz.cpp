// The LightWave object reader over untrusted files.

#include "support/Fuzz.h"

#include "support/LightwaveWriter.h"

#include "engine/Mesh.h"
#include "engine/Model.h"

#include "core/src/Ref.h"

using namespace testing_support;

// Seeds join chunks from the writer helpers into whole objects, and each input is served as a file
// and read twice, with a different layer request each time. A mesh that is returned must pass its
// own draw check; a refusal by exception is an accepted result.
void fuzzSeeds(fuzzing::Seeds& seeds) {
    const Bytes triangle = layer(0) + pointsAt({core::Vec3(0, 0, 0), core::Vec3(1, 0, 0), core::Vec3(0, 1, 0)}) +
                           faces({{0, 1, 2}});
    seeds.add(lwoFile(layer(0) + cube()));
    // Neither layer is numbered 0, so the two requests take different paths here.
    seeds.add(lwoFile(layer(1) + cube() + layer(2) + triangle));
    seeds.add(lwoFile(tags({"skin", "bone"}) + clip(1, "images/skin.png") + layer(0) + cube() +
                      polygonTags("SURF", {{0, 0}, {5, 1}}) + fullSurface("base") + vertexMaps()));
    seeds.add(lwoFile(layer(0) + cube() + polygons("PTCH", {{0, 1, 2, 3}}) + surface("skin", "", imageBlock("COLR"))));
}

void fuzzOne(const uint8_t* data, size_t size) {
    fuzzing::serveFile("fuzz.lwo", fuzzing::toString(data, size));
    // The importer's first layer, then layer 0 as asked for by number.
    for (int layer : {engine::LIGHTWAVE_FIRST_LAYER, 0}) {
        // The try is inside the loop so that a refused first request still lets layer 0 be tried.
        try {
            const core::Ref<engine::Mesh> mesh(engine::readLightwaveMesh("fuzz.lwo", layer));
            fuzzing::check(mesh->findDrawFault(true).isEmpty(), "a read layer can be drawn");
        } catch (const core::Exception&) {
        }
    }
}
