/*
 * Copies, moves, builds and converts tagged values whose type field says which union member is
 * live, and reads arrays of them as floats. Ownership rests on one rule: an array payload belongs
 * to a single value, so copying clones the array, while moves and assignments exchange type and
 * payload through swap. The destructor frees an array payload and leaves strings alone, since
 * these are only pointed at.
 */
#include "ConfigValue.h"

#include <cfloat>
#include <cstring>
#include <limits>
#include <utility>

namespace core {

ConfigValue::ConfigValue(const ConfigValue& other) : m_type(other.m_type), m_number(0) {
    switch (m_type) {
    case CONFIG_VALUE_BOOL:
        m_bool = other.m_bool;
        break;
    case CONFIG_VALUE_NUMBER:
        m_number = other.m_number;
        break;
    case CONFIG_VALUE_STRING:
        m_string = other.m_string;
        break;
    case CONFIG_VALUE_ARRAY:
        m_array = new ConfigArray(*other.m_array);
        break;
    }
}

// Starting from a value of no type means the swap leaves the source empty, so its destructor has
// nothing to free.
ConfigValue::ConfigValue(ConfigValue&& other) noexcept : ConfigValue() {
    swap(other);
}

ConfigValue::~ConfigValue() {
    if (m_type == CONFIG_VALUE_ARRAY) {
        delete m_array;
    }
}

ConfigValue& ConfigValue::operator=(const ConfigValue& other) {
    if (this != &other) {
        // If the copy throws, this value stays as it was; after the swap, the copy's destructor
        // frees the old array.
        ConfigValue copy(other);
        swap(copy);
    }
    return *this;
}

ConfigValue& ConfigValue::operator=(ConfigValue&& other) noexcept {
    if (this != &other) {
        ConfigValue taken(std::move(other));
        swap(taken);
    }
    return *this;
}

ConfigValue ConfigValue::fromBool(bool value) {
    ConfigValue result;
    result.m_type = CONFIG_VALUE_BOOL;
    result.m_bool = value;
    return result;
}

ConfigValue ConfigValue::fromNumber(double value) {
    ConfigValue result;
    result.m_type = CONFIG_VALUE_NUMBER;
    result.m_number = value;
    return result;
}

ConfigValue ConfigValue::fromString(const char* text) {
    ConfigValue result;
    result.m_type = CONFIG_VALUE_STRING;
    result.m_string = text ? text : "";
    return result;
}

ConfigValue ConfigValue::fromArray(ConfigArray* array) {
    ConfigValue result;
    result.m_type = CONFIG_VALUE_ARRAY;
    // A null array becomes a new empty one, so the copy constructor can dereference the pointer of
    // an array value.
    result.m_array = array ? array : new ConfigArray;
    return result;
}

float ConfigValue::getFloat() const {
    const double number = getNumber();
    // Beyond float range the conversion is undefined; the nearest float is infinite.
    if (number > FLT_MAX) {
        return std::numeric_limits<float>::infinity();
    }
    if (number < -FLT_MAX) {
        return -std::numeric_limits<float>::infinity();
    }
    // NaN fails both comparisons above and stays NaN here.
    return static_cast<float>(number);
}

void ConfigValue::swap(ConfigValue& other) noexcept {
    // The payloads are copied as raw bytes: the union's active member follows the type.
    std::swap(m_type, other.m_type);
    unsigned char bytes[sizeof m_number];
    static_assert(sizeof m_number >= sizeof m_array, "the union's widest member is the double");
    memcpy(bytes, &m_number, sizeof bytes);
    memcpy(&m_number, &other.m_number, sizeof bytes);
    memcpy(&other.m_number, bytes, sizeof bytes);
}

bool ConfigArray::getNumbers(int count, float* values) const {
    if (m_values.size() != count) {
        return false;
    }
    // The types are checked before anything is written, so a wrong last element still leaves the
    // caller's buffer untouched.
    for (const ConfigValue& value : m_values) {
        if (value.getType() != CONFIG_VALUE_NUMBER) {
            return false;
        }
    }
    for (int i = 0; i < count; ++i) {
        values[i] = m_values[i].getFloat();
    }
    return true;
}

} // namespace core
