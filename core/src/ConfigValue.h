#pragma once

#include "Array.h"

namespace core {

// The types of a property value of the text data format.
enum {
    CONFIG_VALUE_NONE = 0,
    CONFIG_VALUE_BOOL = 1,
    CONFIG_VALUE_NUMBER = 2,
    CONFIG_VALUE_STRING = 3,
    CONFIG_VALUE_ARRAY = 4,
};

class ConfigArray;

// A property value: a bool, a number (a double), a string or an array. A string value
// points at text that outlives it, normally a copy in the document's string pool
// (core::ConfigFile::internString); an array value owns its array, and copying the
// value copies the array.
class ConfigValue {
public:
    // Makes a value of no type.
    ConfigValue() : m_type(CONFIG_VALUE_NONE), m_number(0) {}
    // Copies the other value, with a copy of its array.
    ConfigValue(const ConfigValue& other);
    // Takes over the other value, leaving it of no type.
    ConfigValue(ConfigValue&& other) noexcept;
    // Frees the array, when the value holds one.
    ~ConfigValue();
    // Replaces the value with a copy of the other.
    ConfigValue& operator=(const ConfigValue& other);
    // Replaces the value with the other, leaving that of no type.
    ConfigValue& operator=(ConfigValue&& other) noexcept;

    // Returns a bool value.
    static ConfigValue fromBool(bool value);
    // Returns a number value.
    static ConfigValue fromNumber(double value);
    // Returns a string value pointing at text, which must outlive the value.
    static ConfigValue fromString(const char* text);
    // Returns an array value that takes ownership of array (allocated with new).
    static ConfigValue fromArray(ConfigArray* array);

    // Returns one of the CONFIG_VALUE_ types.
    int getType() const { return m_type; }
    // Returns the bool, or false for another type.
    bool getBool() const { return m_type == CONFIG_VALUE_BOOL && m_bool; }
    // Returns the number, or 0 for another type.
    double getNumber() const { return m_type == CONFIG_VALUE_NUMBER ? m_number : 0; }
    // Returns the number as the nearest float (infinite beyond float range), or 0.
    float getFloat() const;
    // Returns the text, or null for another type.
    const char* getString() const { return m_type == CONFIG_VALUE_STRING ? m_string : nullptr; }
    // Returns the array, or null for another type.
    const ConfigArray* getArray() const { return m_type == CONFIG_VALUE_ARRAY ? m_array : nullptr; }
    ConfigArray* getArray() { return m_type == CONFIG_VALUE_ARRAY ? m_array : nullptr; }

    // Exchanges two values.
    void swap(ConfigValue& other) noexcept;

private:
    int m_type;
    union {
        bool m_bool;
        double m_number;
        const char* m_string;
        ConfigArray* m_array;
    };
};

// An array value: a sequence of values, arrays among them.
class ConfigArray {
public:
    // Returns the number of elements.
    int getCount() const { return m_values.size(); }
    // Returns element i, which must lie in 0..count-1.
    const ConfigValue& getValue(int i) const { return m_values[i]; }
    // Appends a copy of value.
    void append(const ConfigValue& value) { m_values.append(value); }
    // Fills values and returns true when the array holds exactly count numbers;
    // otherwise returns false and leaves values alone.
    bool getNumbers(int count, float* values) const;

private:
    Array<ConfigValue> m_values;
};

} // namespace core
