#pragma once

#include "RenderableTexture.h"

#include "core/src/Ref.h"
#include "core/src/Vec2.h"
#include "core/src/Vec3.h"

namespace core {
class ConfigBlock;
}

namespace engine {

// The kinds of property that readers of the text data format set, by number.
enum PropertyKind {
    PROPERTY_INT = 0,
    PROPERTY_FLOAT = 1,
    PROPERTY_BOOL = 2,
    PROPERTY_ENUM = 3,
    PROPERTY_TEXTURE = 4,
    PROPERTY_VEC3 = 5,
    PROPERTY_VEC2 = 6,
};

// How a reader takes enumerations: material libraries give numbers (a value name is
// accepted too), particle files give value names.
enum EnumReading {
    ENUM_BY_NUMBER = 0,
    ENUM_BY_NAME = 1,
};

// What a reader needs besides the table: the enumeration form, the levels to skip of
// every texture it loads, the file name for messages and, for a reader whose texture
// errors name its file, what that file is ("particle system file"; null passes the
// texture's own error on).
struct PropertyReadOptions {
    EnumReading enumReading;
    int skipLevels;
    const char* fileName;
    const char* textureOwner;
};

// One row of a property table: the name in files, the kind, the field of T that it
// sets (the member for its kind; the others are null) and, for enumerations, the value
// names separated by '|' in value order.
template <typename T> struct PropertyRow {
    const char* name;
    int kind;
    int T::*intField;
    float T::*floatField;
    bool T::*boolField;
    core::Ref<RenderableTexture> T::*textureField;
    core::Vec3 T::*vec3Field;
    core::Vec2 T::*vec2Field;
    const char* valueNames;
};

// Return rows of each kind.
template <typename T> constexpr PropertyRow<T> intProperty(const char* name, int T::*field) {
    return {name, PROPERTY_INT, field, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}
template <typename T> constexpr PropertyRow<T> floatProperty(const char* name, float T::*field) {
    return {name, PROPERTY_FLOAT, nullptr, field, nullptr, nullptr, nullptr, nullptr, nullptr};
}
template <typename T> constexpr PropertyRow<T> boolProperty(const char* name, bool T::*field) {
    return {name, PROPERTY_BOOL, nullptr, nullptr, field, nullptr, nullptr, nullptr, nullptr};
}
template <typename T> constexpr PropertyRow<T> enumProperty(const char* name, int T::*field, const char* valueNames) {
    return {name, PROPERTY_ENUM, field, nullptr, nullptr, nullptr, nullptr, nullptr, valueNames};
}
template <typename T>
constexpr PropertyRow<T> textureProperty(const char* name, core::Ref<RenderableTexture> T::*field) {
    return {name, PROPERTY_TEXTURE, nullptr, nullptr, nullptr, field, nullptr, nullptr, nullptr};
}
template <typename T> constexpr PropertyRow<T> vec3Property(const char* name, core::Vec3 T::*field) {
    return {name, PROPERTY_VEC3, nullptr, nullptr, nullptr, nullptr, field, nullptr, nullptr};
}
template <typename T> constexpr PropertyRow<T> vec2Property(const char* name, core::Vec2 T::*field) {
    return {name, PROPERTY_VEC2, nullptr, nullptr, nullptr, nullptr, nullptr, field, nullptr};
}

// A process-wide property table: its rows in the order the reader sets them.
template <typename T> struct PropertyTable {
    const PropertyRow<T>* rows;
    int count;
};

// Returns the number of '|'-separated value names.
int countEnumValues(const char* valueNames);
// Returns the index of the last value name equal to text, ignoring ASCII case, or -1.
int findEnumValue(const char* valueNames, const char* text);

// Return a block's property as a field of each kind takes it: numbers truncated to int
// (0 when missing), floats (0 when missing), bools (false when missing or not a bool),
// vectors from arrays of exactly their size (zeros otherwise).
int readIntProperty(const core::ConfigBlock& block, const char* name);
float readFloatProperty(const core::ConfigBlock& block, const char* name);
bool readBoolProperty(const core::ConfigBlock& block, const char* name);
core::Vec3 readVec3Property(const core::ConfigBlock& block, const char* name);
core::Vec2 readVec2Property(const core::ConfigBlock& block, const char* name);
// Returns an enumeration property as its value index. By number: the number truncated
// (0 when missing), or the index of a string value's name. By name: the index of the
// string's name (a missing value reads as ""). Throws core::Exception "Invalid property
// enum value in %s" with the file name for an unknown name or a number out of range.
int readEnumProperty(const core::ConfigBlock& block, const char* name, const char* valueNames,
                     const PropertyReadOptions& options);
// Returns the texture that a string property names, loaded (or found) with the
// options' levels to skip and the colour space flag off; null when the property is
// missing or not a string. Loading errors pass on, as "Cannot load texture NAME of
// OWNER FILE: ERROR" when the options name a texture owner.
RenderableTexture* readTextureProperty(const core::ConfigBlock& block, const char* name,
                                       const PropertyReadOptions& options);

// Sets every field of the table from the block, in table order, whether or not the
// block has the property; an error leaves the fields of the rows before it set.
template <typename T>
void readProperties(const core::ConfigBlock& block, const PropertyTable<T>& table, T& object,
                    const PropertyReadOptions& options) {
    for (int i = 0; i < table.count; ++i) {
        const PropertyRow<T>& row = table.rows[i];
        switch (row.kind) {
        case PROPERTY_INT:
            object.*row.intField = readIntProperty(block, row.name);
            break;
        case PROPERTY_FLOAT:
            object.*row.floatField = readFloatProperty(block, row.name);
            break;
        case PROPERTY_BOOL:
            object.*row.boolField = readBoolProperty(block, row.name);
            break;
        case PROPERTY_ENUM:
            object.*row.intField = readEnumProperty(block, row.name, row.valueNames, options);
            break;
        case PROPERTY_TEXTURE:
            object.*row.textureField = readTextureProperty(block, row.name, options);
            break;
        case PROPERTY_VEC3:
            object.*row.vec3Field = readVec3Property(block, row.name);
            break;
        case PROPERTY_VEC2:
            object.*row.vec2Field = readVec2Property(block, row.name);
            break;
        }
    }
}

} // namespace engine
