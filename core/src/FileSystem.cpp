#include "FileSystem.h"

#include "Exception.h"

#include <cctype>
#include <cstring>
#include <memory>

#ifdef _WIN32
#include "StdFileSystem.h"
#endif

namespace core {

namespace {

// Both are constant-initialised, so file systems constructed during static
// initialisation in any file can mount themselves; clear() leaves each valid and
// empty, so unmounting after they are destroyed at exit does nothing.
Array<FileSystem*> mountList;
Array<String> searchPathList;

// Calls visit(fileSystem, candidate) in the lookup order until it returns true: every
// mounted file system with the name, then for each search path every file system with
// path + "/" + name. Returns whether a call returned true.
template <typename Visit> bool lookUp(const char* name, Visit visit) {
    for (FileSystem* fileSystem : mountList) {
        if (visit(fileSystem, name)) {
            return true;
        }
    }
    if (searchPathList.isEmpty()) {
        return false;
    }
    String candidate;
    for (const String& path : searchPathList) {
        candidate = path;
        candidate.append("/");
        candidate.append(name);
        for (FileSystem* fileSystem : mountList) {
            if (visit(fileSystem, candidate.c_str())) {
                return true;
            }
        }
    }
    return false;
}

// Returns the index of the last character of path that is in set, or -1.
int lastOf(const char* path, const char* set) {
    int last = -1;
    for (int i = 0; path[i]; ++i) {
        if (strchr(set, path[i])) {
            last = i;
        }
    }
    return last;
}

} // namespace

#ifdef _WIN32
// The host's files are always mounted, from static initialisation on.
static StdFileSystem hostFileSystem;
static const bool hostFileSystemMounted = (mount(&hostFileSystem), true);
#endif

FileSystem::~FileSystem() {
    unmount(this);
}

bool FileSystem::createFoldersFor(const char*) {
    return false;
}

void mount(FileSystem* fileSystem, int position) {
    if (mountList.indexOf(fileSystem) >= 0) {
        return;
    }
    if (position < 0) {
        mountList.append(fileSystem);
    } else if (position <= mountList.size()) {
        mountList.insert(position, fileSystem);
    }
}

void unmount(FileSystem* fileSystem) {
    mountList.removeValue(fileSystem);
}

const Array<FileSystem*>& mountedFileSystems() {
    return mountList;
}

void addSearchPath(const char* path) {
    const String text(path);
    if (searchPathList.indexOf(text) < 0) {
        searchPathList.append(text);
    }
}

void removeSearchPath(const char* path) {
    searchPathList.removeValue(String(path));
}

const Array<String>& searchPaths() {
    return searchPathList;
}

File* openFile(const char* name) {
    File* file = nullptr;
    lookUp(name, [&file](FileSystem* fileSystem, const char* candidate) {
        file = fileSystem->openFile(candidate);
        return file != nullptr;
    });
    if (!file) {
        throw FileNotFoundException(name);
    }
    return file;
}

File* createFile(const char* name) {
    for (FileSystem* fileSystem : mountList) {
        if (File* file = fileSystem->createFile(name)) {
            return file;
        }
    }
    throw FileOpenFailedException(name);
}

void createFoldersFor(const char* name) {
    for (FileSystem* fileSystem : mountList) {
        if (fileSystem->createFoldersFor(name)) {
            return;
        }
    }
}

bool fileExists(const char* name) {
    return lookUp(name, [](FileSystem* fileSystem, const char* candidate) {
        return fileSystem->fileExists(candidate);
    });
}

int fileLength(const char* name) {
    int length = 0;
    lookUp(name, [&length](FileSystem* fileSystem, const char* candidate) {
        if (!fileSystem->fileExists(candidate)) {
            return false;
        }
        length = fileSystem->fileLength(candidate);
        return true;
    });
    return length;
}

FileTime fileDate(const char* name) {
    FileTime date = 0;
    lookUp(name, [&date](FileSystem* fileSystem, const char* candidate) {
        if (!fileSystem->fileExists(candidate)) {
            return false;
        }
        date = fileSystem->fileDate(candidate);
        return true;
    });
    return date;
}

String resolvePath(const char* name) {
    String found;
    lookUp(name, [&found](FileSystem* fileSystem, const char* candidate) {
        if (!fileSystem->fileExists(candidate)) {
            return false;
        }
        found = candidate;
        return true;
    });
    return found;
}

char* readFile(const char* name, int& size) {
    std::unique_ptr<File> file(openFile(name));
    const int length = file->length();
    if (length < 0) {
        throw FileReadFailedException(name);
    }
    std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(length) + 1]);
    file->read(buffer.get(), length);
    buffer[length] = 0;
    size = length;
    return buffer.release();
}

void closeFile(File* file) {
    delete file;
}

String getFileExtension(const char* path) {
    const int dot = lastOf(path, ".");
    return dot < 0 ? String() : String(path + dot + 1);
}

String getPath(const char* path) {
    const int separator = lastOf(path, "/\\");
    return separator < 0 ? String() : String(path, separator);
}

String stripPath(const char* path) {
    return String(path + lastOf(path, "/\\") + 1);
}

String stripExtension(const char* path) {
    const int dot = lastOf(path, ".");
    return dot < 0 ? String(path) : String(path, dot);
}

bool isDeviceName(const char* path) {
    const char* part = path + lastOf(path, "/\\") + 1;
    // A drive's letter and colon may stand before the only part, as in "c:aux".
    if (part == path && isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
        part += 2;
    }
    size_t length = strcspn(part, ".:");
    while (length > 0 && part[length - 1] == ' ') {
        --length;
    }
    const auto is = [&](const char* device) {
        const size_t deviceLength = strlen(device);
        if (length < deviceLength) {
            return false;
        }
        for (size_t i = 0; i < deviceLength; ++i) {
            if (toupper(static_cast<unsigned char>(part[i])) != device[i]) {
                return false;
            }
        }
        return true;
    };
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (length == strlen(device) && is(device)) {
            return true;
        }
    }
    if (length != 4 || !(is("COM") || is("LPT"))) {
        return false;
    }
    // The superscripts as the ANSI code page of western systems writes them.
    const unsigned char number = static_cast<unsigned char>(part[3]);
    return (number >= '0' && number <= '9') || number == 0xB9 || number == 0xB2 || number == 0xB3;
}

String makeUniqueFileName(const char* pattern) {
    const char* first = strchr(pattern, '#');
    if (!first) {
        return String(pattern);
    }
    const char* last = strrchr(pattern, '#');
    int digits = 0;
    for (const char* p = first; p <= last; ++p) {
        digits += *p == '#';
    }
    const String head(pattern, static_cast<int>(first - pattern));
    const char* tail = last + 1;
    for (int k = 1; k < 2147483647; ++k) {
        // Never cut: a cut candidate would name another file than the one asked for (one
        // without the counter or the extension), which the caller would then write.
        String candidate = String::format("%s%0*d%s", head.c_str(), digits, k, tail);
        if (!fileExists(candidate.c_str())) {
            return candidate;
        }
    }
    return String();
}

} // namespace core
