/*
 * Creates a uniquely named folder on construction and deletes its whole tree on destruction, so
 * what a test writes there lasts as long as the object. Files inside must be closed by then, since
 * Windows refuses to remove a folder that still holds open ones.
 */
#pragma once

#include <windows.h>

#include <string>

namespace testing_support {

// A fresh folder under the system's temporary folder, removed with its contents at the end.
class TempDir {
public:
    TempDir() {
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        static int counter = 0;
        for (;;) {
            // The process id separates concurrent runs and the counter separates objects within
            // one: process 812 tries zorva-test-812-1, then zorva-test-812-2. A name left by an
            // earlier run fails to create, so the loop moves on.
            m_path = std::string(base) + "zorva-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                     std::to_string(++counter);
            if (CreateDirectoryA(m_path.c_str(), nullptr)) {
                break;
            }
        }
        for (char& c : m_path) {
            if (c == '\\') {
                c = '/';
            }
        }
    }
    ~TempDir() { removeTree(m_path); }

    const std::string& path() const { return m_path; }
    // Returns the path of a name inside the folder.
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

    // Writes a file inside the folder, creating nothing else.
    void write(const std::string& name, const std::string& contents) const {
        // CREATE_ALWAYS replaces an existing file of that name.
        HANDLE file = CreateFileA((*this / name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr);
        CloseHandle(file);
    }

    static void removeTree(const std::string& path) {
        WIN32_FIND_DATAA entry;
        HANDLE find = FindFirstFileA((path + "/*").c_str(), &entry);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::string name = entry.cFileName;
                // Following ".." would recurse into the parent and delete outside the folder.
                if (name == "." || name == "..") {
                    continue;
                }
                const std::string child = path + "/" + name;
                // DeleteFileA refuses read-only files, so the attribute is cleared first.
                SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    removeTree(child);
                } else {
                    DeleteFileA(child.c_str());
                }
            } while (FindNextFileA(find, &entry));
            FindClose(find);
        }
        // Only an empty folder can be removed, so this comes after its children and the closed
        // search.
        RemoveDirectoryA(path.c_str());
    }

private:
    std::string m_path;
};

} // namespace testing_support
