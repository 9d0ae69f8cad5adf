/*
 * Turns the values of a config block into field values for readProperties, which picks one reader
 * for each row by its kind. A missing property gives a default instead of stopping the read, so a
 * field's earlier value doesn't survive. The errors raised here come from enumerations and
 * textures. Enumeration text is matched in place against a '|'-separated list, without copying,
 * and its value is its position there.
 */
#include "PropertyTable.h"

#include "RenderableTexture.h"

#include "core/src/ConfigBlock.h"
#include "core/src/Exception.h"

#include <cstdio>
#include <cstring>

namespace engine {

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Returns whether n bytes of name equal text (NUL-terminated), ignoring ASCII case.
bool equalsIgnoringCase(const char* name, int n, const char* text) {
    for (int i = 0; i < n; ++i) {
        // A text that ends early fails here, so the loop never runs past its NUL: "Add" against
        // "Additive" stops at i = 3.
        if (text[i] == '\0' || lowerAscii(name[i]) != lowerAscii(text[i])) {
            return false;
        }
    }
    // Refuses a text that goes on after the name: "Additives" agrees with the 8 bytes of
    // "Additive", but text[8] is 's'.
    return text[n] == '\0';
}

[[noreturn]] void throwInvalidEnum(const PropertyReadOptions& options) {
    throw core::Exception("Invalid property enum value in %s", options.fileName ? options.fileName : "");
}

// Throws the texture failure being handled again, naming the file that asked for the
// texture (in a catch block only).
[[noreturn]] void throwTextureFailure(const char* textureName, const PropertyReadOptions& options) {
    // Copied first: the new exception's text goes into the buffer that holds this one.
    char reason[core::Exception::MESSAGE_CAPACITY];
    // Copied through "%s" because the message may itself hold percent signs; snprintf cuts it to
    // the buffer and ends it with a NUL.
    snprintf(reason, sizeof reason, "%s", core::Exception::getMessage());
    throw core::Exception("Cannot load texture %s of %s %s: %s", textureName, options.textureOwner,
                          options.fileName ? options.fileName : "", reason);
}

} // namespace

int countEnumValues(const char* valueNames) {
    // There is one more name than separators: "Translucent|Additive" has one '|' and counts 2.
    int count = 1;
    for (const char* p = valueNames; *p; ++p) {
        count += *p == '|';
    }
    return count;
}

int findEnumValue(const char* valueNames, const char* text) {
    int found = -1;
    int index = 0;
    const char* start = valueNames;
    for (;;) {
        const char* end = strchr(start, '|');
        const int length = end ? static_cast<int>(end - start) : static_cast<int>(strlen(start));
        if (equalsIgnoringCase(start, length, text)) {
            // The search goes on after a match, so a later duplicate wins: "a" in "A|B|a" gives 2.
            found = index;
        }
        if (!end) {
            return found;
        }
        start = end + 1;
        ++index;
    }
}

int readIntProperty(const core::ConfigBlock& block, const char* name) { return block.getInt(name, 0); }

float readFloatProperty(const core::ConfigBlock& block, const char* name) { return block.getFloat(name, 0.0f); }

bool readBoolProperty(const core::ConfigBlock& block, const char* name) { return block.getBool(name, false); }

core::Vec3 readVec3Property(const core::ConfigBlock& block, const char* name) {
    return block.getVec3(name, core::Vec3(0.0f, 0.0f, 0.0f));
}

core::Vec2 readVec2Property(const core::ConfigBlock& block, const char* name) {
    return block.getVec2(name, core::Vec2(0.0f, 0.0f));
}

int readEnumProperty(const core::ConfigBlock& block, const char* name, const char* valueNames,
                     const PropertyReadOptions& options) {
    const core::ConfigValue* value = block.findProperty(name);
    const char* text = value ? value->getString() : nullptr;
    // A string goes to the name lookup in either mode, so by number both 1 and "Additive" give 1
    // for "Translucent|Additive".
    if (options.enumReading == ENUM_BY_NUMBER && !text) {
        const int number = readIntProperty(block, name);
        // The renderers index their tables by these values, so a number without a
        // value name is refused rather than stored.
        if (number < 0 || number >= countEnumValues(valueNames)) {
            throwInvalidEnum(options);
        }
        return number;
    }
    // findEnumValue reads through its text, so a null must not reach it.
    const int index = findEnumValue(valueNames, text ? text : "");
    if (index < 0) {
        throwInvalidEnum(options);
    }
    return index;
}

RenderableTexture* readTextureProperty(const core::ConfigBlock& block, const char* name,
                                       const PropertyReadOptions& options) {
    const char* fileName = block.getString(name, nullptr);
    if (!fileName) {
        return nullptr;
    }
    // Outside the try, so a texture's exception reaches the caller unchanged.
    if (!options.textureOwner) {
        return RenderableTexture::load(fileName, options.skipLevels, false);
    }
    try {
        return RenderableTexture::load(fileName, options.skipLevels, false);
    } catch (const core::Exception&) {
        // This call never returns, so no value is needed after the handler.
        throwTextureFailure(fileName, options);
    }
}

} // namespace engine
