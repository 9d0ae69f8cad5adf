#pragma once

#include "ArchiveTable.h"
#include "Array.h"
#include "FileSystem.h"
#include "String.h"

#include <cstdint>

namespace core {

// A read-only file system over a data archive: magic "VKA2", an entry count, 20-byte
// entries addressed by the FNV-1a hash of the path, then the entries' data. Entries may
// be enciphered (RC4-drop768 with the archive's key) and compressed; compressed ones are
// deciphered first and inflated second, once, when opened, straight from the mapped
// archive. Stored and enciphered entries keep no copy: they are read from the archive
// itself, enciphered ones deciphered on their way into the reader's buffer while it
// reads on (and whole, once, into a buffer when it goes back or jumps far ahead). The archive
// is mapped in one view of the whole file, shared by the entries (and kept while any is
// open), or where the address space has no room for it, a view per entry.
class ArchiveFileSystem : public FileSystem {
public:
    // One entry of the table.
    typedef ArchiveEntry Entry;

    static const uint32_t FLAG_COMPRESSED = ArchiveEntry::FLAG_COMPRESSED;
    static const uint32_t FLAG_ENCIPHERED = ArchiveEntry::FLAG_ENCIPHERED;

    // Reads the header and entry table of the archive at path and holds the file open;
    // throws the file errors (FileOpenFailedException too for a name the host takes for a
    // device), or BrokenArchiveException for a file that is not an archive or whose
    // entries lie outside it.
    explicit ArchiveFileSystem(const char* path);
    // Closes the archive and leaves the mount list.
    ~ArchiveFileSystem() override;
    ArchiveFileSystem(const ArchiveFileSystem&) = delete;
    ArchiveFileSystem& operator=(const ArchiveFileSystem&) = delete;

    // Stores a copy of the key that deciphers enciphered entries.
    void setKey(const void* bytes, int length);
    // Returns the first entry whose hash is the path's, or null.
    const Entry* find(const char* path) const;
    // Returns the archive's path.
    const char* getPath() const { return m_path.c_str(); }
    // Returns the entry table in file order.
    const Array<Entry>& entries() const { return m_table.entries(); }

    File* openFile(const char* name) override;
    // Returns null: the archive is read only.
    File* createFile(const char* name) override;
    bool fileExists(const char* name) override;
    int fileLength(const char* name) override;
    // Returns 0: the archive keeps no dates.
    FileTime fileDate(const char* name) override;

private:
    friend class ArchiveFile;
    struct SharedView;

    String m_path;
    void* m_file;     // the archive's system file handle
    void* m_mapping;  // one read-only mapping of the whole archive, shared by its entries
    uint32_t m_granularity;
    SharedView* m_view;  // the view of the whole file, or null
    ArchiveTable m_table;
    String m_key;
};

// An open archive entry: read from the archive for stored and enciphered entries, or
// from a heap buffer for compressed ones.
class ArchiveFile : public File {
public:
    // Opens an entry; throws Exception "MapViewOfFile failed" or the errors of
    // decodeArchiveEntry.
    ArchiveFile(const char* name, ArchiveFileSystem& archive, const ArchiveFileSystem::Entry& entry);
    // Releases the view or buffer; never throws.
    ~ArchiveFile() override;
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    // Copies count bytes from the position (deciphered); throws FileReadFailedException
    // without moving when fewer are left.
    void read(void* buffer, int count) override;
    // Throws FileWriteFailedException: entries are read only.
    void write(const void* buffer, int count) override;
    // Moves to a position in 0..length; throws FileSeekFailedException otherwise.
    void seek(int position) override;
    int skip(int delta) override;
    const char* getFilename() override { return m_name.c_str(); }
    int tell() override { return m_position; }
    int length() override { return m_length; }
    // Returns the entry's bytes, valid while the file is open: the archive's own for a
    // stored entry; an enciphered one is first deciphered whole into a buffer it keeps.
    const unsigned char* data();
    // Returns how many bytes of keystream the file has run so far (deciphering, skipping
    // ahead, deciphering whole): what reading an enciphered entry has cost.
    int64_t keystreamBytes() const { return m_keystreamBytes; }

private:
    struct Keystream;

    void readDeciphered(void* destination, int count);
    void decipherWhole();

    String m_name;
    ArchiveFileSystem::SharedView* m_sharedView;  // held while the entry reads from it
    void* m_view;                                 // the entry's own view, or null
    const unsigned char* m_stored;                // the entry's stored bytes in a view
    unsigned char* m_buffer;                      // the bytes to read, when the file keeps them
    Keystream* m_keystream;  // while an enciphered entry is deciphered as it is read
    int m_position;
    int m_length;
    int64_t m_keystreamBytes;
};

} // namespace core
