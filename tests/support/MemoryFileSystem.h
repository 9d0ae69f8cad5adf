/*
 * Serves files from strings held in a map, and swaps the process's mounted file systems for the
 * length of a test. An opened file holds a pointer to the map's string instead of a copy, so bytes
 * written through a created file show at once in contents(), fileLength() and later opens. The
 * file system must therefore outlive the files it hands out. MountScope copies the global mount
 * list and search paths when built and puts them back when destroyed.
 */
#pragma once

#include "core/src/Exception.h"
#include "core/src/FileSystem.h"

#include <cstring>
#include <map>
#include <string>

namespace testing_support {

// An in-memory file system for tests: a map from name to contents, optionally writable.
class MemoryFileSystem : public core::FileSystem {
public:
    explicit MemoryFileSystem(bool writable = false) : m_writable(writable) {}

    void add(const std::string& name, const std::string& contents, core::FileTime date = 0) {
        m_files[name] = Entry{contents, date};
    }
    // The pointer stays valid while other names are added, since a map does not move its entries.
    const std::string* contents(const std::string& name) const {
        auto it = m_files.find(name);
        return it == m_files.end() ? nullptr : &it->second.contents;
    }

    core::File* openFile(const char* name) override {
        auto it = m_files.find(name);
        // The file is read-only even when the file system is writable; the file system keeps no
        // pointer to it.
        return it == m_files.end() ? nullptr : new MemoryFile(name, &it->second.contents, false);
    }
    core::File* createFile(const char* name) override {
        if (!m_writable) {
            return nullptr;
        }
        // Finds or makes the entry. An existing file is emptied but keeps its date.
        Entry& entry = m_files[name];
        entry.contents.clear();
        return new MemoryFile(name, &entry.contents, true);
    }
    bool fileExists(const char* name) override { return m_files.count(name) != 0; }
    // Names are only keys here: a writable one needs no folders.
    bool createFoldersFor(const char*) override { return m_writable; }
    int fileLength(const char* name) override {
        auto it = m_files.find(name);
        // A missing file and an empty one both give 0; fileExists() tells them apart.
        return it == m_files.end() ? 0 : static_cast<int>(it->second.contents.size());
    }
    core::FileTime fileDate(const char* name) override {
        auto it = m_files.find(name);
        return it == m_files.end() ? 0 : it->second.date;
    }

private:
    struct Entry {
        std::string contents;
        core::FileTime date;
    };

    class MemoryFile : public core::File {
    public:
        MemoryFile(const char* name, std::string* data, bool writable)
            : m_name(name), m_data(data), m_position(0), m_writable(writable) {}
        void read(void* buffer, int count) override {
            // Checks before copying, so a failed read moves nothing: with 10 bytes and position 8,
            // reading 3 throws because only 2 remain. Subtracting the position avoids a sum that
            // could overflow.
            if (count < 0 || static_cast<size_t>(count) > m_data->size() - m_position) {
                throw core::FileReadFailedException(m_name.c_str());
            }
            memcpy(buffer, m_data->data() + m_position, static_cast<size_t>(count));
            m_position += static_cast<size_t>(count);
        }
        void write(const void* buffer, int count) override {
            if (!m_writable || count < 0) {
                throw core::FileWriteFailedException(m_name.c_str());
            }
            // Grows only for the part past the end: 4 bytes written at position 8 of 10 replace
            // two and lengthen the data to 12.
            if (m_position + count > m_data->size()) {
                m_data->resize(m_position + count);
            }
            memcpy(&(*m_data)[m_position], buffer, static_cast<size_t>(count));
            m_position += static_cast<size_t>(count);
        }
        // Positions run from 0 to the length, as in archive entries: a file of memory
        // that let readers seek past its end would hide reads the real files refuse.
        void seek(int position) override { moveTo(position); }
        int skip(int delta) override {
            // Widened first, so that a large delta cannot overflow int before moveTo() checks the
            // range.
            moveTo(static_cast<long long>(m_position) + delta);
            return static_cast<int>(m_position);
        }
        const char* getFilename() override { return m_name.c_str(); }
        int tell() override { return static_cast<int>(m_position); }
        int length() override { return static_cast<int>(m_data->size()); }

    private:
        void moveTo(long long position) {
            if (position < 0 || position > static_cast<long long>(m_data->size())) {
                throw core::FileSeekFailedException(m_name.c_str());
            }
            m_position = static_cast<size_t>(position);
        }

        std::string m_name;
        std::string* m_data;
        size_t m_position;
        bool m_writable;
    };

    std::map<std::string, Entry> m_files;
    bool m_writable;
};

// Mounts file systems for one test and restores the previous mount list and search paths.
class MountScope {
public:
    MountScope() : m_saved(core::mountedFileSystems()), m_savedPaths(core::searchPaths()) {}
    ~MountScope() {
        // Takes the first entry until none is left, as the list shrinks with each unmount.
        // Emptying it first lets the saved entries go back in their old order.
        while (!core::mountedFileSystems().isEmpty()) {
            core::unmount(core::mountedFileSystems()[0]);
        }
        for (core::FileSystem* fileSystem : m_saved) {
            core::mount(fileSystem);
        }
        while (!core::searchPaths().isEmpty()) {
            core::removeSearchPath(core::searchPaths()[0].c_str());
        }
        for (const core::String& path : m_savedPaths) {
            core::addSearchPath(path.c_str());
        }
    }
    // Leaves only the given file systems mounted, in order.
    void only(std::initializer_list<core::FileSystem*> fileSystems) {
        while (!core::mountedFileSystems().isEmpty()) {
            core::unmount(core::mountedFileSystems()[0]);
        }
        for (core::FileSystem* fileSystem : fileSystems) {
            core::mount(fileSystem);
        }
    }

private:
    // Bare pointers: the file systems mounted at construction must still exist when the scope
    // ends.
    core::Array<core::FileSystem*> m_saved;
    core::Array<core::String> m_savedPaths;
};

} // namespace testing_support
