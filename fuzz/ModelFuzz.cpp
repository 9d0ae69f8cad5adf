// The model file read as a model: untrusted files, instantiation of what was read, and
// the writer's file read back.

#include "support/Fuzz.h"
#include "support/ModelSeeds.h"

#include "engine/Scene.h"

void fuzzSeeds(fuzzing::Seeds& seeds) { fuzzing::addSampleModelSeeds(seeds); }

void fuzzOne(const uint8_t* data, size_t size) {
    const std::unique_ptr<core::ByteArrayInputStream> in = fuzzing::streamOf(data, size);
    if (!in) {
        return;
    }
    fuzzing::useMeshRenderer();
    std::unique_ptr<engine::Model> model(engine::Model::read(*in, true));

    std::unique_ptr<engine::Scene> scene(engine::Scene::createSimpleScene());
    model->instantiate(scene.get());

    // A model the writer takes reads back and writes the same bytes again.
    core::ByteArrayOutputStream out(core::BYTE_ORDER_LITTLE_ENDIAN);
    engine::Model::write(out, *model);
    const std::string written = fuzzing::bytesOf(out);
    std::unique_ptr<engine::Model> again;
    fuzzing::mustSucceed("a written model reads back", [&] {
        again.reset(engine::Model::read(*fuzzing::streamOf(reinterpret_cast<const uint8_t*>(written.data()),
                                                            written.size()),
                                        true));
    });
    core::ByteArrayOutputStream outAgain(core::BYTE_ORDER_LITTLE_ENDIAN);
    engine::Model::write(outAgain, *again);
    fuzzing::check(fuzzing::bytesOf(outAgain) == written, "a model read back writes the same bytes");
}
