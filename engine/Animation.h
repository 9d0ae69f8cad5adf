#pragma once

#include "AssetProcessor.h"

#include "core/src/Array.h"
#include "core/src/Quat.h"
#include "core/src/String.h"
#include "core/src/Vec3.h"

#include <cstdint>

namespace core {
class InputStream;
class OutputStream;
} // namespace core

namespace engine {

// One sampled pose of a node: position, rotation and per-axis scale factors, which
// scale the rows of the rotation. Read and written as ten packed floats.
struct AnimationKey {
    core::Vec3 position;
    core::Quat rotation;
    core::Vec3 scale;
};

static_assert(sizeof(AnimationKey) == 40, "an animation key is stored as 10 packed floats");

// The keys of one node, key i for frame i, and the node name's index in the
// NodeNameTable, through which controllers find the node without comparing names.
struct AnimationTrack {
    core::String nodeName;
    int nodeNameIndex;
    core::Array<AnimationKey> keys;
};

// A named point in time of a clip, in seconds from its start.
struct AnimationEvent {
    core::String name;
    float time;
};

// A skeletal animation clip: per-node tracks of keys at a fixed frame rate, and named
// events. Every clip is in one process-wide registry while it lives, so loads of one
// name share it; clips are shared through counted handles.
//
// The file ("ANIM", little-endian): magic, version 1, name (i32 length and bytes),
// frames per second (float), frame count (i32), track count, then per track the node
// name (i32 length and bytes), the key count and that many 40-byte keys. Events are
// not stored; scripts add them after loading.
class Animation {
public:
    static const int32_t FILE_MAGIC = 0x4D494E41;  // "ANIM"
    static const int32_t FILE_VERSION = 1;

    // Makes an empty clip (no frames, tracks or events), entered in the registry.
    Animation();
    // Leaves the registry.
    ~Animation();
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    // Returns or sets the source name the clip was loaded under (empty otherwise).
    const core::String& getFileName() const { return m_fileName; }
    void setFileName(const char* fileName) { m_fileName = fileName; }
    // Returns or sets the clip's own name.
    const core::String& getName() const { return m_name; }
    void setName(const char* name) { m_name = name; }
    // Returns or sets the frame rate.
    float getFramesPerSecond() const { return m_framesPerSecond; }
    void setFramesPerSecond(float framesPerSecond) { m_framesPerSecond = framesPerSecond; }
    // Returns or sets the number of frames.
    int getFrameCount() const { return m_frameCount; }
    void setFrameCount(int frameCount) { m_frameCount = frameCount; }
    // Returns the length in seconds: the frame count over the frame rate.
    float getLength() const { return static_cast<float>(m_frameCount) / m_framesPerSecond; }

    // Returns the tracks, in the order added.
    const core::Array<AnimationTrack>& getTracks() const { return m_tracks; }
    // Appends a track of a node name, with the name's table index and a copy of the keys.
    void addTrack(const char* nodeName, const core::Array<AnimationKey>& keys);

    // Returns the events, in the order added.
    const core::Array<AnimationEvent>& getEvents() const { return m_events; }
    // Appends an event, unless one of exactly that time and name (byte for byte) exists.
    void addEvent(float time, const char* name);

    // Returns the first registered clip whose file name equals fileName byte for byte,
    // or null; an empty name finds nothing, so that clips made in memory stay apart.
    static Animation* findByName(const char* fileName);
    // Returns the registered clip of a source name, else lets the animation processor
    // of its extension process it and reads the native file; throws core::Exception.
    static Animation* load(const char* sourceName);
    // Reads an animation file into a new clip without a file name. Every count is
    // checked against the bytes left before anything is allocated; throws
    // core::Exception for a bad file, and no clip stays behind.
    static Animation* read(core::InputStream& stream);
    // Writes a clip as an animation file (its events are not part of the format).
    static void write(core::OutputStream& stream, const Animation& clip);
    // Returns every live clip, oldest first.
    static const core::Array<Animation*>& getRegistry();

private:
    core::String m_fileName;
    core::String m_name;
    float m_framesPerSecond;
    int m_frameCount;
    core::Array<AnimationTrack> m_tracks;
    core::Array<AnimationEvent> m_events;
};

// The animation processor: its native extension is "animation", and it converts no
// source format, so a load converts nothing and reads an existing native file.
class AnimationAssetProcessor : public SingleFileAssetProcessor {
public:
    AnimationAssetProcessor();
    // Throws core::Exception "Unknown file format: %s" with the source name, whatever it is.
    void convert(const char* sourceName, const char* nativeName) override;
};

} // namespace engine
