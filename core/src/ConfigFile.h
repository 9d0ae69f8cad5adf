#pragma once

#include "Array.h"
#include "ConfigBlock.h"
#include "String.h"

namespace core {

// A document of the text data format: a tree of blocks under a root named "root",
// and a pool that keeps every string value for as long as the document lives.
//
//   name = value          values: true, false, numbers, "strings", { arrays }
//   block { a = 1, b { c = "x" }, }
//   -- comment to the end of the line,  --[[ block comment --]]
class ConfigFile {
public:
    // Makes an empty document.
    ConfigFile();
    // Frees the tree and the pool.
    ~ConfigFile();
    ConfigFile(const ConfigFile&) = delete;
    ConfigFile& operator=(const ConfigFile&) = delete;

    // Returns the root block.
    ConfigBlock* getRoot() const { return m_root; }

    // Reads and parses a file of the virtual file system in place of the tree (blocks of
    // the old tree are freed); on any error the exception leaves ("%s:%d: %s" for the
    // text's faults) and the old tree stays.
    void load(const char* path);
    // Parses NUL-terminated text in place of the tree as load does; name stands for
    // the text in error messages.
    void parse(const char* text, const char* name);
    // Writes the document to a file through a core::TextFileWriter. Nothing is created
    // when the document holds what the format cannot express (see toText).
    void save(const char* path) const;
    // Returns the document as save writes it; throws core::Exception for a name that is
    // not an identifier, a string with a double quote or a line feed, or a number that
    // is not finite, since reading such a text back would fail or give other values.
    String toText() const;
    // Prints the tree to the debug output.
    void dump() const;
    // Returns the text that dump prints.
    String toDumpText() const;

    // Copies text into the pool and returns the copy, which lives as long as the document.
    const char* internString(const char* text);
    // Copies length bytes of text into the pool and returns the NUL-terminated copy.
    const char* internString(const char* text, int length);

private:
    ConfigBlock* m_root;
    Array<String*> m_pool;
};

} // namespace core
