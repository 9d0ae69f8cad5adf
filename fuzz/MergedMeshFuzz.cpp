// The model file read as one merged mesh, and the agreement of the merged-mesh and the
// model readers.

#include "support/Fuzz.h"
#include "support/ModelSeeds.h"

#include <cstring>

void fuzzSeeds(fuzzing::Seeds& seeds) { fuzzing::addSampleModelSeeds(seeds); }

void fuzzOne(const uint8_t* data, size_t size) {
    if (!fuzzing::streamOf(data, size)) {
        return;
    }
    fuzzing::useMeshRenderer();
    bool readsAsModel = false;
    try {
        std::unique_ptr<engine::Model> model(engine::Model::read(*fuzzing::streamOf(data, size), false));
        readsAsModel = true;
    } catch (const core::Exception&) {
    }

    core::Ref<engine::Mesh> merged;
    try {
        merged = engine::Model::readMergedMesh(*fuzzing::streamOf(data, size));
    } catch (const core::Exception&) {
        // The two readers agree on what a file holds: the merged reader refuses only what
        // the model reader refuses too, or meshes that cannot be merged into one.
        const char* message = core::Exception::getMessage();
        const bool unmergeable = strncmp(message, "Cannot merge meshes", 19) == 0 ||
                                 strncmp(message, "merged mesh would have", 22) == 0;
        fuzzing::check(!readsAsModel || unmergeable, "a file that reads as a model reads as one mesh");
        return;
    }
    if (merged) {
        fuzzing::check(merged->findDrawFault(true).isEmpty(), "a merged mesh can be drawn");
    }
}
