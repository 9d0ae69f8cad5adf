#pragma once

#include "Array.h"
#include "ConfigValue.h"
#include "HashIndex.h"
#include "String.h"
#include "Vec2.h"
#include "Vec3.h"
#include "Vec4.h"

namespace core {

class ConfigFile;

// A named value inside a block.
struct ConfigProperty {
    String name;
    ConfigValue value;
};

// A named block of the text data format: properties with unique names, and child
// blocks (owned) whose names may repeat. Lookups compare names exactly and take the
// first match; a getter whose property is missing or of another type gives its default.
// A block of many properties finds them through a hash index, so that reading a block
// costs time in proportion to its size.
class ConfigBlock {
public:
    // Makes an empty block of document, which keeps the block's string values.
    ConfigBlock(ConfigFile* document, const char* name);
    // Deletes the child blocks.
    ~ConfigBlock();
    ConfigBlock(const ConfigBlock&) = delete;
    ConfigBlock& operator=(const ConfigBlock&) = delete;

    // Returns the document the block belongs to.
    ConfigFile* getDocument() const { return m_document; }
    // Returns the block's name.
    const char* getName() const { return m_name.c_str(); }
    // Renames the block.
    void setName(const char* name) { m_name = name; }

    // Returns the number of child blocks.
    int getChildCount() const { return m_children.size(); }
    // Returns child i, which must lie in 0..count-1.
    ConfigBlock* getChild(int i) const { return m_children[i]; }
    // Returns the first child of that name, or null.
    ConfigBlock* findChild(const char* name) const;
    // Appends a new empty child block and returns it.
    ConfigBlock* addChild(const char* name);

    // Returns the number of properties.
    int getPropertyCount() const { return m_properties.size(); }
    // Returns the name of property i, which must lie in 0..count-1.
    const char* getPropertyName(int i) const { return m_properties[i].name.c_str(); }
    // Returns the value of property i, which must lie in 0..count-1.
    const ConfigValue& getPropertyValue(int i) const { return m_properties[i].value; }
    // Returns the value of the property of that name, or null.
    const ConfigValue* findProperty(const char* name) const;

    // Returns the text of a string property, or the default.
    const char* getString(const char* name, const char* defaultValue) const;
    // Returns a bool property, or the default.
    bool getBool(const char* name, bool defaultValue) const;
    // Returns a number property truncated toward zero (held to the int range), or the default.
    int getInt(const char* name, int defaultValue) const;
    // Returns a number property as a float, or the default.
    float getFloat(const char* name, float defaultValue) const;
    // Returns a number property, or the default.
    double getDouble(const char* name, double defaultValue) const;
    // Fills values and returns true when the property is an array of exactly count
    // numbers; otherwise returns false and leaves values alone.
    bool getFloats(const char* name, int count, float* values) const;
    // Returns an array property of exactly 2, 3 or 4 numbers as a vector; anything
    // else gives the whole default.
    Vec2 getVec2(const char* name, const Vec2& defaultValue) const;
    Vec3 getVec3(const char* name, const Vec3& defaultValue) const;
    Vec4 getVec4(const char* name, const Vec4& defaultValue) const;

    // Replaces the value of the property of that name, or appends a new property.
    void setValue(const char* name, ConfigValue value);
    // Sets a string property to a copy of text kept in the document's pool.
    void setString(const char* name, const char* text);
    // Sets a bool property.
    void setBool(const char* name, bool value);
    // Sets a number property.
    void setInt(const char* name, int value);
    // Sets a number property.
    void setFloat(const char* name, float value);
    // Sets a number property.
    void setDouble(const char* name, double value);
    // Sets the property to a new array of count numbers.
    void setFloats(const char* name, int count, const float* values);
    // Sets the property to a new array of the vector's 2, 3 or 4 numbers.
    void setVec2(const char* name, const Vec2& value);
    void setVec3(const char* name, const Vec3& value);
    void setVec4(const char* name, const Vec4& value);

private:
    // Blocks of fewer properties are searched in order, which is quicker for them.
    static const int INDEXED_PROPERTIES = 16;

    // Returns the position of the property of that name, or -1.
    int findPropertyIndex(const char* name) const;

    ConfigFile* m_document;
    String m_name;
    Array<ConfigProperty> m_properties;
    // The positions of the properties by name, once there are INDEXED_PROPERTIES.
    HashIndex<int> m_propertyIndex;
    Array<ConfigBlock*> m_children;
};

} // namespace core
