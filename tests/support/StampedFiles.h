#pragma once

#include "support/MemoryFileSystem.h"

#include "engine/AssetProcessor.h"

#include <string>

namespace testing_support {

// Makes the asset pipeline stamp its native files with dates in a memory file system
// (the portable build has no host files to stamp) while it exists, and puts the
// previous date setter back at the end. One at a time.
class StampedFiles {
public:
    explicit StampedFiles(MemoryFileSystem& files) : m_previous(engine::AssetProcessor::setFileDateSetter(setDate)) {
        target() = &files;
    }
    ~StampedFiles() {
        engine::AssetProcessor::setFileDateSetter(m_previous);
        target() = nullptr;
    }
    StampedFiles(const StampedFiles&) = delete;
    StampedFiles& operator=(const StampedFiles&) = delete;

    // Returns the file system being stamped, or null.
    static MemoryFileSystem* files() { return target(); }

private:
    static MemoryFileSystem*& target() {
        static MemoryFileSystem* files = nullptr;
        return files;
    }
    static bool setDate(const char* path, core::FileTime date) {
        MemoryFileSystem* files = target();
        const std::string* contents = files ? files->contents(path) : nullptr;
        if (!contents) {
            return false;
        }
        files->add(path, std::string(*contents), date);
        return true;
    }

    engine::AssetProcessor::FileDateSetter m_previous;
};

} // namespace testing_support
