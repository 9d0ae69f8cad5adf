// Reads every entry of a generated archive of about 64 MB (stored, compressed,
// enciphered and both) through the archive file system, and does the same work raw
// on the same bytes in memory, a copy of the whole archive: a copy for stored entries,
// deciphering straight into the reader's buffer for enciphered ones, inflation into a
// new buffer and a copy for compressed ones (deciphered first into a scratch buffer
// when they are enciphered too). Prints both times and their ratio, for each mode and
// in all. Run with scripts/bench.sh.
#include "core/src/ArchiveFileSystem.h"
#include "core/src/Cipher.h"
#include "core/src/Clock.h"
#include "core/src/Compression.h"
#include "core/src/HashMap.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

const unsigned char KEY[16] = {0x3c, 0x91, 0x07, 0xe2, 0x55, 0xaa, 0x18, 0x6f, 0xd0, 0x4b, 0x29, 0x83, 0xfe, 0x12, 0x77, 0xc4};

struct Entry {
    std::string name;
    uint32_t flags;
    uint32_t size;
    uint32_t offset;
    std::string stored;
};

void word(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>(value >> (8 * i)));
    }
}

// Text-like contents that compress about as well as scripts and source assets.
std::string contents(std::mt19937& random, size_t size) {
    static const char* const words[] = {"local ", "function ", "end\n", "return ", "vertex ", "0.25, ", "texture ",
                                        "node:", "self.", "if ", "then ", "for i = 1, n do\n", "-- ", "= {", "},\n"};
    std::string out;
    out.reserve(size);
    while (out.size() < size) {
        out += words[random() % 15];
        if (random() % 7 == 0) {
            out += static_cast<char>('a' + random() % 26);
        }
    }
    out.resize(size);
    return out;
}

std::vector<Entry> makeEntries(size_t totalBytes) {
    std::mt19937 random(20261216);
    std::vector<Entry> entries;
    size_t total = 0;
    for (int i = 0; total < totalBytes; ++i) {
        Entry e;
        e.name = "data/file" + std::to_string(i) + ".bin";
        e.flags = static_cast<uint32_t>((i % 4 == 1 ? core::ArchiveFileSystem::FLAG_COMPRESSED : 0) |
                                        (i % 4 == 2 ? core::ArchiveFileSystem::FLAG_ENCIPHERED : 0) |
                                        (i % 4 == 3 ? core::ArchiveFileSystem::FLAG_COMPRESSED |
                                                          core::ArchiveFileSystem::FLAG_ENCIPHERED
                                                    : 0));
        const size_t size = 1024 + random() % (1 << 20);
        std::string data = contents(random, size);
        e.size = static_cast<uint32_t>(size);
        if (e.flags & core::ArchiveFileSystem::FLAG_COMPRESSED) {
            int length = 0;
            std::unique_ptr<unsigned char[]> wrapper(core::compress(data.data(), static_cast<int>(size), length));
            data.assign(reinterpret_cast<char*>(wrapper.get()), static_cast<size_t>(length));
        }
        if (e.flags & core::ArchiveFileSystem::FLAG_ENCIPHERED) {
            core::encrypt(data.data(), &data[0], static_cast<int>(data.size()), KEY, 16);
        }
        e.stored = data;
        total += e.stored.size();
        entries.push_back(e);
    }
    return entries;
}

std::string writeArchive(std::vector<Entry>& entries, const std::string& path) {
    std::string header = "VKA2";
    word(header, static_cast<uint32_t>(entries.size()));
    uint32_t offset = static_cast<uint32_t>(8 + 20 * entries.size());
    for (Entry& e : entries) {
        e.offset = offset;
        word(header, core::fnv1a(e.name.data(), e.name.size()));
        word(header, offset);
        word(header, (e.flags & core::ArchiveFileSystem::FLAG_COMPRESSED) ? static_cast<uint32_t>(e.stored.size()) : 0);
        word(header, e.size);
        word(header, e.flags);
        offset += static_cast<uint32_t>(e.stored.size());
    }
    std::string bytes = header;
    for (const Entry& e : entries) {
        bytes += e.stored;
    }
    FILE* file = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    return bytes;
}

double now() {
    return core::ticksToSeconds(core::getPerformanceCounter());
}

const char* const MODE_NAMES[4] = {"stored", "compressed", "enciphered", "both"};

// Returns the mode of an entry: 0 stored, 1 compressed, 2 enciphered, 3 both.
int modeOf(const Entry& e) {
    return (e.flags & core::ArchiveFileSystem::FLAG_COMPRESSED ? 1 : 0) +
           (e.flags & core::ArchiveFileSystem::FLAG_ENCIPHERED ? 2 : 0);
}

// Reads every entry of a mode through the archive into out; returns the seconds taken.
double readThroughArchive(core::ArchiveFileSystem& archive, const std::vector<Entry>& entries, int mode,
                          std::vector<char>& out) {
    const double start = now();
    for (const Entry& e : entries) {
        if (modeOf(e) != mode) {
            continue;
        }
        std::unique_ptr<core::File> file(archive.openFile(e.name.c_str()));
        file->read(out.data(), file->length());
    }
    return now() - start;
}

// Does the same work on the archive's bytes in memory; returns the seconds taken.
double readRaw(const std::string& bytes, const std::vector<Entry>& entries, int mode, std::vector<char>& out,
               std::vector<unsigned char>& scratch) {
    const double start = now();
    for (const Entry& e : entries) {
        if (modeOf(e) != mode) {
            continue;
        }
        const unsigned char* stored = reinterpret_cast<const unsigned char*>(bytes.data()) + e.offset;
        const int length = static_cast<int>(e.stored.size());
        if (mode == 2) {
            // Deciphered straight into the reader's buffer, as the archive does.
            core::decrypt(stored, out.data(), length, KEY, 16);
            continue;
        }
        if (e.flags & core::ArchiveFileSystem::FLAG_ENCIPHERED) {
            core::decrypt(stored, scratch.data(), length, KEY, 16);
            stored = scratch.data();
        }
        if (e.flags & core::ArchiveFileSystem::FLAG_COMPRESSED) {
            int inflated = 0;
            std::unique_ptr<unsigned char[]> buffer(core::uncompress(stored, length, inflated));
            memcpy(out.data(), buffer.get(), static_cast<size_t>(inflated));
        } else {
            memcpy(out.data(), stored, static_cast<size_t>(length));
        }
    }
    return now() - start;
}

} // namespace

int main() {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string path = std::string(folder) + "zorva-archive-bench.daf";
    std::vector<Entry> entries = makeEntries(64u << 20);
    const std::string bytes = writeArchive(entries, path);
    size_t largest = 0;
    for (const Entry& e : entries) {
        largest = std::max<size_t>(largest, std::max<size_t>(e.size, e.stored.size()));
    }
    std::vector<char> out(largest);
    std::vector<unsigned char> scratch(largest);
    printf("archive: %zu entries, %.1f MB stored\n", entries.size(), bytes.size() / 1048576.0);

    core::ArchiveFileSystem archive(path.c_str());
    archive.setKey(KEY, 16);
    // The best of five rounds of each mode, through the archive and raw.
    double bestArchive[4] = {1e9, 1e9, 1e9, 1e9};
    double bestRaw[4] = {1e9, 1e9, 1e9, 1e9};
    for (int round = 0; round < 5; ++round) {
        for (int mode = 0; mode < 4; ++mode) {
            bestArchive[mode] = std::min(bestArchive[mode], readThroughArchive(archive, entries, mode, out));
            bestRaw[mode] = std::min(bestRaw[mode], readRaw(bytes, entries, mode, out, scratch));
        }
    }
    double totalArchive = 0, totalRaw = 0;
    for (int mode = 0; mode < 4; ++mode) {
        printf("%-10s  through the archive %7.1f ms, raw %7.1f ms, ratio %.3f\n", MODE_NAMES[mode],
               bestArchive[mode] * 1000, bestRaw[mode] * 1000, bestArchive[mode] / bestRaw[mode]);
        totalArchive += bestArchive[mode];
        totalRaw += bestRaw[mode];
    }
    printf("through the archive: %.1f ms\n", totalArchive * 1000);
    printf("raw, in memory:      %.1f ms\n", totalRaw * 1000);
    printf("ratio archive/raw:   %.3f\n", totalArchive / totalRaw);
    DeleteFileA(path.c_str());
    return 0;
}
