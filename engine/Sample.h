#pragma once

#include "core/src/Array.h"
#include "core/src/String.h"

namespace engine {

// A loaded sound file. Every sample is in the process-wide cache (samples) while it
// lives, so loads of one file name share it; samples are shared through counted handles
// and the cache never owns them.
class Sample {
public:
    // Leaves the cache.
    virtual ~Sample();
    Sample(const Sample&) = delete;
    Sample& operator=(const Sample&) = delete;

    // Reads a sound file, replacing what the sample held; throws core::Exception and then
    // keeps what it held.
    virtual void loadFromFile(const char* path) = 0;
    // Reads the file of the stored name again.
    void reload() { loadFromFile(m_name.c_str()); }

    // Returns the file the sample was loaded from ("" until set).
    const core::String& getName() const { return m_name; }
    void setName(const char* name) { m_name = name; }

    // Returns the cached sample of a file name, else a new sample of the current audio
    // engine loaded from the file and named after it. Throws core::Exception "No audio
    // engine to load sample %s" when there is no current engine; a failed load destroys
    // the new sample and its error passes on.
    static Sample* load(const char* name);

protected:
    // Makes an unnamed sample, entered in the cache.
    Sample();

private:
    core::String m_name;
};

// Every live sample, oldest first.
extern core::Array<Sample*> samples;

// Returns the first cached sample whose name equals name byte for byte, or null.
Sample* getSampleByFilename(const char* name);

} // namespace engine
