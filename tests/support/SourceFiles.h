#pragma once

#include "core/src/FileSystem.h"
#include "core/src/StdFileSystem.h"

namespace testing_support {

// Mounts the host's files and finds names under the source tree (ZORVA_SOURCE_DIR, which
// the test folder's CMake defines) while it lives, so that "shaders/..." reaches the
// shader files of the checkout.
class SourceFiles {
public:
    SourceFiles() {
        core::mount(&m_files);
        core::addSearchPath(ZORVA_SOURCE_DIR);
    }
    ~SourceFiles() {
        core::removeSearchPath(ZORVA_SOURCE_DIR);
        core::unmount(&m_files);
    }
    SourceFiles(const SourceFiles&) = delete;
    SourceFiles& operator=(const SourceFiles&) = delete;

private:
    core::StdFileSystem m_files;
};

} // namespace testing_support
