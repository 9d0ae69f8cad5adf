/*
 * Holds animation clips, reads and writes them in a binary format and finds loaded ones by file
 * name. A clip enters a shared registry when constructed and leaves it when destroyed. load
 * searches that registry first; failing that, it has the asset processor handle the file, reads
 * the result and only then sets the file name. read and write must agree field by field: header,
 * name, frame rate, frame count, then each track with its keys. Events are not part of the format.
 */
#include "Animation.h"

#include "NodeNameTable.h"

#include "core/src/Exception.h"
#include "core/src/FileInputStream.h"
#include "core/src/InputStream.h"
#include "core/src/OutputStream.h"
#include "core/src/Ref.h"
#include "core/src/Stream.h"

#include <cmath>
#include <cstring>

namespace engine {

namespace {

// Constant-initialised, so clips destroyed at exit still find it.
core::Array<Animation*> registry;

// The fewest bytes a track record takes: an empty name and no keys.
const int MIN_TRACK_RECORD_SIZE = 4 + 4;
// read copies keys straight into memory, while write emits position, rotation and scale one by
// one, so the struct must hold just these, in this order and without padding.
const int KEY_RECORD_SIZE = static_cast<int>(sizeof(AnimationKey));

// Comparing the lengths first keeps memcmp inside both texts and stops a prefix from matching:
// "run" is not "runner".
bool sameText(const core::String& own, const char* text) {
    const size_t length = strlen(text);
    return static_cast<size_t>(own.length()) == length && memcmp(own.c_str(), text, length) == 0;
}

} // namespace

Animation::Animation() : m_framesPerSecond(0.0f), m_frameCount(0) { registry.append(this); }

Animation::~Animation() { registry.removeValue(this); }

const core::Array<Animation*>& Animation::getRegistry() { return registry; }

void Animation::addTrack(const char* nodeName, const core::Array<AnimationKey>& keys) {
    const char* name = nodeName ? nodeName : "";
    // What the name table returns is not written to files; read comes through here too, so it is
    // obtained afresh for each track loaded.
    m_tracks.append(AnimationTrack{core::String(name), NodeNameTable::findOrAdd(name), keys});
}

void Animation::addEvent(float time, const char* name) {
    const char* text = name ? name : "";
    for (const AnimationEvent& event : m_events) {
        // Times are compared exactly, so an event is dropped only for the same name at the very
        // same time; 0.5 and 0.5001 both stay.
        if (event.time == time && sameText(event.name, text)) {
            return;
        }
    }
    m_events.append(AnimationEvent{core::String(text), time});
}

Animation* Animation::findByName(const char* fileName) {
    // A clip that is built in code or still being read has no file name yet, and an empty search
    // text would match it.
    if (!fileName || !*fileName) {
        return nullptr;
    }
    for (Animation* clip : registry) {
        if (sameText(clip->m_fileName, fileName)) {
            return clip;
        }
    }
    return nullptr;
}

Animation* Animation::load(const char* sourceName) {
    if (Animation* clip = findByName(sourceName)) {
        return clip;
    }
    AssetProcessor* processor = AssetProcessor::find(AssetProcessor::ASSET_ANIMATION, sourceName);
    processor->processFile(sourceName);
    core::FileInputStream stream(processor->getNativeFile(sourceName).c_str(), core::BYTE_ORDER_LITTLE_ENDIAN);
    Animation* clip = read(stream);
    clip->setFileName(sourceName);
    return clip;
}

Animation* Animation::read(core::InputStream& stream) {
    // The constructor has already registered the clip, so the scoped pointer matters: if a later
    // read throws, the clip is destroyed and its destructor takes it out of the registry.
    core::ScopedPtr<Animation> clip(new Animation);
    stream.readFileHeader(FILE_MAGIC, FILE_VERSION);
    stream.readString(&clip->m_name);
    stream.readFloat(&clip->m_framesPerSecond);
    // Sampling turns times into frame indices through these two; a clip whose length
    // is not a number, or that has fewer than no frames, has no meaning to play.
    if (!std::isfinite(clip->m_framesPerSecond)) {
        throw core::Exception("Invalid frame rate in file %s", stream.getFilename());
    }
    int32_t frameCount;
    stream.readInt(&frameCount);
    // A clip of zero frames is accepted; only negative counts are refused.
    if (frameCount < 0) {
        throw core::Exception("Invalid frame count %d in file %s", frameCount, stream.getFilename());
    }
    clip->m_frameCount = frameCount;
    const int trackCount = stream.readCount(MIN_TRACK_RECORD_SIZE);
    clip->m_tracks.reserve(trackCount);
    core::String nodeName;
    core::Array<AnimationKey> keys;
    for (int t = 0; t < trackCount; ++t) {
        stream.readString(&nodeName);
        const int keyCount = stream.readCount(KEY_RECORD_SIZE);
        keys.resize(keyCount);
        // The keys are packed little-endian floats, as the machine holds them; a stream
        // of the other byte order has already failed at the magic.
        stream.readBytes(keys.data(), keyCount * KEY_RECORD_SIZE);
        clip->addTrack(nodeName.c_str(), keys);
    }
    return clip.release();
}

void Animation::write(core::OutputStream& stream, const Animation& clip) {
    stream.writeInt(FILE_MAGIC);
    stream.writeInt(FILE_VERSION);
    stream.writeString(clip.m_name);
    stream.writeFloat(clip.m_framesPerSecond);
    stream.writeInt(static_cast<int32_t>(clip.m_frameCount));
    stream.writeInt(static_cast<int32_t>(clip.m_tracks.size()));
    for (const AnimationTrack& track : clip.m_tracks) {
        stream.writeString(track.nodeName);
        stream.writeInt(static_cast<int32_t>(track.keys.size()));
        for (const AnimationKey& key : track.keys) {
            stream.writeVec3(key.position);
            stream.writeQuat(key.rotation);
            stream.writeVec3(key.scale);
        }
    }
}

AnimationAssetProcessor::AnimationAssetProcessor() : SingleFileAssetProcessor("animation") {}

// Nothing is converted here: any call ends in an exception that names the source.
void AnimationAssetProcessor::convert(const char* sourceName, const char*) {
    throw core::Exception("Unknown file format: %s", sourceName);
}

} // namespace engine
