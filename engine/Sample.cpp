#include "Sample.h"

#include "AudioEngine.h"

#include "core/src/Exception.h"

#include <cstring>

namespace engine {

// Constant-initialised, so samples destroyed at exit still find it.
core::Array<Sample*> samples;

Sample::Sample() { samples.append(this); }

Sample::~Sample() { samples.removeValue(this); }

Sample* getSampleByFilename(const char* name) {
    const char* wanted = name ? name : "";
    const size_t length = strlen(wanted);
    for (Sample* sample : samples) {
        const core::String& own = sample->getName();
        if (static_cast<size_t>(own.length()) == length && memcmp(own.c_str(), wanted, length) == 0) {
            return sample;
        }
    }
    return nullptr;
}

Sample* Sample::load(const char* name) {
    const char* fileName = name ? name : "";
    if (Sample* cached = getSampleByFilename(fileName)) {
        return cached;
    }
    AudioEngine* engine = AudioEngine::getCurrent();
    if (!engine) {
        throw core::Exception("No audio engine to load sample %s", fileName);
    }
    Sample* sample = engine->createSample();
    try {
        sample->loadFromFile(fileName);
    } catch (...) {
        // Nobody holds the new sample yet: left alone it would stay in the cache for good.
        delete sample;
        throw;
    }
    sample->setName(fileName);
    return sample;
}

} // namespace engine
