/*
 * Owns a tree of blocks, replaces it with what ConfigParser reads, and turns it back into text.
 * Two families of append functions walk the tree recursively and add to one String: those behind
 * toText throw on whatever the parser could not read back, while those behind toDumpText accept
 * any content. The pool is separate from the tree: parse swaps the root but leaves the pool alone,
 * so strings of replaced trees stay until the document is destroyed.
 */
#include "ConfigFile.h"

#include "ConfigParser.h"
#include "DebugPrint.h"
#include "Exception.h"
#include "FileSystem.h"
#include "TextFileWriter.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace core {

namespace {

const char* const CANNOT_SAVE_NAME = "Cannot save the name \"%s\": names are a letter followed by letters, digits or _";
const char* const CANNOT_SAVE_STRING = "Cannot save property %s: its string holds a double quote or a line feed";
const char* const CANNOT_SAVE_NUMBER = "Cannot save property %s: its number is not finite";
const char* const CANNOT_SAVE_NOTHING = "Cannot save property %s: it has no value";

void appendTabs(String& text, int count) {
    for (int i = 0; i < count; ++i) {
        text.append('\t');
    }
}

// Returns whether the text of number, read back, gives the same value: at single
// precision for a value that a float holds exactly (as setFloat stores them), since
// readers take those back as floats, and at double precision for any other.
bool readsBackAs(const String& text, double number) {
    const double back = strtod(text.c_str(), nullptr);
    // The range test must come before the cast, because converting a double beyond the float range
    // to float is undefined. The value read back is guarded in the same way below.
    const bool isFloat = fabs(number) <= FLT_MAX && static_cast<double>(static_cast<float>(number)) == number;
    if (isFloat) {
        return fabs(back) <= FLT_MAX && static_cast<float>(back) == static_cast<float>(number);
    }
    return back == number;
}

// Appends a number: a whole number that fits an int as "%d", any other as "%f",
// with more decimals only when six would lose the value (the format has no exponents).
void appendNumber(String& text, double number, const char* propertyName) {
    // These would print as words such as "inf", which the tokenizer takes for an identifier and
    // not a number.
    if (!std::isfinite(number)) {
        throw Exception(CANNOT_SAVE_NUMBER, propertyName);
    }
    // The bounds lie one outside the int range and are exclusive, so the cast is defined whenever
    // it is reached: 2147483647 passes, 2147483648 goes on to the decimal form.
    if (number > -2147483649.0 && number < 2147483648.0 && number == static_cast<double>(static_cast<int>(number))) {
        text.append(String::format("%d", static_cast<int>(number)));
        return;
    }
    String digits;
    // 0.5 is done at once as "0.500000". The double 0.0000001 gives "0.000000" with six decimals,
    // which reads back as 0, so a seventh is added and "0.0000001" is kept.
    for (int decimals = 6;; ++decimals) {
        digits = String::format("%.*f", decimals, number);
        // Every finite double is written exactly with 1074 decimals.
        if (decimals >= 1074 || readsBackAs(digits, number)) {
            break;
        }
    }
    text.append(digits);
}

// The property's name is handed down through nested arrays, so an error about an inner element
// still names the property that holds it.
void appendValue(String& text, const ConfigValue& value, const char* propertyName) {
    switch (value.getType()) {
    case CONFIG_VALUE_BOOL:
        text.append(value.getBool() ? "true" : "false");
        break;
    case CONFIG_VALUE_NUMBER:
        appendNumber(text, value.getNumber(), propertyName);
        break;
    case CONFIG_VALUE_STRING:
        // The format has no escapes: the tokenizer ends a string at the first double quote and
        // refuses a line feed, so neither can be written. A backslash is an ordinary character.
        if (strpbrk(value.getString(), "\"\n")) {
            throw Exception(CANNOT_SAVE_STRING, propertyName);
        }
        text.append('"');
        text.append(value.getString());
        text.append('"');
        break;
    case CONFIG_VALUE_ARRAY: {
        const ConfigArray& array = *value.getArray();
        text.append("{");
        // Two numbers give "{ 1, 2 }" and an empty array gives "{ }"; the parser reads both.
        for (int i = 0; i < array.getCount(); ++i) {
            text.append(i == 0 ? " " : ", ");
            appendValue(text, array.getValue(i), propertyName);
        }
        text.append(" }");
        break;
    }
    default:
        throw Exception(CANNOT_SAVE_NOTHING, propertyName);
    }
}

void appendName(String& text, const char* name) {
    // The parser's own rule decides, so a name such as "max speed" is refused here and not when
    // the file is next loaded.
    if (!ConfigParser::isIdentifier(name)) {
        throw Exception(CANNOT_SAVE_NAME, name);
    }
    text.append(name);
}

// The ending depends on the level. Inside a block the parser needs a comma between items, but at
// the top level a comma is a syntax error, so toText passes a bare line feed for the root.
void appendProperties(String& text, const ConfigBlock& block, int tabs, const char* ending) {
    for (int i = 0; i < block.getPropertyCount(); ++i) {
        appendTabs(text, tabs);
        appendName(text, block.getPropertyName(i));
        text.append(" = ");
        appendValue(text, block.getPropertyValue(i), block.getPropertyName(i));
        text.append(ending);
    }
}

// Declared ahead because appendChildren and appendBlock call each other.
void appendBlock(String& text, const ConfigBlock& block, int depth);

// Appends the child blocks at depth, an empty line before them when properties
// precede them and between every two.
void appendChildren(String& text, const ConfigBlock& block, int depth) {
    for (int i = 0; i < block.getChildCount(); ++i) {
        if (i > 0 || block.getPropertyCount() > 0) {
            text.append("\n");
        }
        appendBlock(text, *block.getChild(i), depth);
    }
}

void appendBlock(String& text, const ConfigBlock& block, int depth) {
    appendTabs(text, depth);
    appendName(text, block.getName());
    text.append("{\n");
    appendProperties(text, block, depth + 1, ",\n");
    appendChildren(text, block, depth + 1);
    appendTabs(text, depth);
    // A nested block is an item of its parent's list and takes a comma, which the parser also
    // accepts after the last item. A block at depth 0 must not have one.
    text.append(depth > 0 ? "},\n" : "}\n");
}

void appendDumpValue(String& text, const ConfigValue& value) {
    switch (value.getType()) {
    case CONFIG_VALUE_BOOL:
        text.append(value.getBool() ? "true" : "false");
        break;
    case CONFIG_VALUE_NUMBER:
        // Six decimals whatever the value, so 0.0000001 shows as 0.000000; the dump is for
        // reading, not for loading back.
        text.append(String::format("%f", value.getNumber()));
        break;
    case CONFIG_VALUE_STRING:
        text.append(value.getString());
        break;
    case CONFIG_VALUE_ARRAY: {
        const ConfigArray& array = *value.getArray();
        text.append("{");
        for (int i = 0; i < array.getCount(); ++i) {
            if (i > 0) {
                text.append(", ");
            }
            appendDumpValue(text, array.getValue(i));
        }
        text.append("}");
        break;
    }
    default:
        text.append("???");
    }
}

// Lists properties before children, as the saved text does, but checks neither names nor string
// contents.
void appendDumpBlock(String& text, const ConfigBlock& block, int depth) {
    const String indent = String::format("%*s", 2 * depth, "");
    for (int i = 0; i < block.getPropertyCount(); ++i) {
        const char* name = block.getPropertyName(i);
        const ConfigValue& value = block.getPropertyValue(i);
        text.append(indent);
        switch (value.getType()) {
        case CONFIG_VALUE_BOOL:
            text.append(String::format("%s = bool(%s)\n", name, value.getBool() ? "true" : "false"));
            break;
        case CONFIG_VALUE_NUMBER:
            text.append(String::format("%s = number(%f)\n", name, value.getNumber()));
            break;
        case CONFIG_VALUE_STRING:
            text.append(String::format("%s = string(%s)\n", name, value.getString()));
            break;
        case CONFIG_VALUE_ARRAY:
            text.append(String::format("%s = ", name));
            appendDumpValue(text, value);
            text.append("\n");
            break;
        default:
            text.append(String::format("%s = ???\n", name));
        }
    }
    for (int i = 0; i < block.getChildCount(); ++i) {
        const ConfigBlock& child = *block.getChild(i);
        text.append(indent);
        text.append(String::format("block %s:\n", child.getName()));
        appendDumpBlock(text, child, depth + 1);
    }
}

} // namespace

// The root exists from the start, so getRoot has a block to return even before a load. The block
// may only store the pointer at this point, because m_pool is constructed after m_root.
ConfigFile::ConfigFile() : m_root(new ConfigBlock(this, "root")) {}

ConfigFile::~ConfigFile() {
    // The tree goes first because its string values point into the pool.
    delete m_root;
    m_pool.deleteAll();
}

void ConfigFile::load(const char* path) {
    int size = 0;
    // The unique_ptr frees the text when parse throws too. The text can go afterwards because the
    // parser copies names and strings out of it.
    std::unique_ptr<char[]> text(readFile(path, size));
    parse(text.get(), path);
}

void ConfigFile::parse(const char* text, const char* name) {
    ConfigParser parser(this, text, name);
    ConfigBlock* root = parser.parse();
    // Reached only when parsing succeeded, which is what keeps the old tree on an error. Block
    // pointers taken from the old tree are invalid from here on.
    delete m_root;
    m_root = root;
}

void ConfigFile::save(const char* path) const {
    // The whole text is made first, so that a document that cannot be written
    // leaves an existing file untouched.
    const String text = toText();
    TextFileWriter writer(path);
    writer.writeBytes(text.c_str(), text.length());
}

String ConfigFile::toText() const {
    String text;
    // The root's own name and braces are not written, since the parser makes the root itself.
    appendProperties(text, *m_root, 0, "\n");
    appendChildren(text, *m_root, 0);
    return text;
}

void ConfigFile::dump() const {
    const String text = toDumpText();
    // Line by line, because the debug output takes at most 8191 bytes a call.
    int start = 0;
    while (start < text.length()) {
        int end = text.find("\n", start);
        end = end < 0 ? text.length() : end + 1;
        // end - 1 is the last byte of the line, its line feed included: for "a\nbc\n" the first
        // pass prints bytes 0 to 1 and the next starts at 2. The "%s" keeps percent signs in the
        // data from being read as formats.
        debugPrint("%s", text.substring(start, end - 1).c_str());
        start = end;
    }
}

String ConfigFile::toDumpText() const {
    String text;
    appendDumpBlock(text, *m_root, 0);
    return text;
}

const char* ConfigFile::internString(const char* text) {
    // Null counts as length 0, which keeps it away from strlen.
    return internString(text, text ? static_cast<int>(strlen(text)) : 0);
}

// Every call adds a copy, even of text already in the pool. Each copy is a separate String on the
// heap, so growth of m_pool moves only pointers and the returned text stays where it is.
const char* ConfigFile::internString(const char* text, int length) {
    std::unique_ptr<String> copy(new String(text, length));
    // Room is made while the unique_ptr still owns the copy, so a failed allocation leaks nothing;
    // the pool takes over once the pointer is appended.
    m_pool.reserve(m_pool.size() + 1);
    m_pool.append(copy.get());
    return copy.release()->c_str();
}

} // namespace core
