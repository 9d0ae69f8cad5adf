/*
 * Keeps a block's named values and child blocks, and converts the values to and from C++ types.
 * The typed getters go through findProperty and check the value's type before reading it, so a
 * mismatch gives the default and not a conversion. The typed setters wrap their argument and end
 * in setValue, which is the one place that adds to m_properties and keeps m_propertyIndex in step
 * with it. String values take a detour through the document's pool, so the document must outlive
 * its blocks.
 */
#include "ConfigBlock.h"

#include "Assert.h"
#include "ConfigFile.h"
#include "HashMap.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace core {

ConfigBlock::ConfigBlock(ConfigFile* document, const char* name) : m_document(document), m_name(name) {
    // setString dereferences the document and addChild passes it on to every new child, so a block
    // cannot work without one.
    CORE_ASSERT(document);
}

// Each child's destructor deletes its own children in turn, so the whole subtree goes.
ConfigBlock::~ConfigBlock() {
    m_children.deleteAll();
}

// With repeated names the child added first wins; later ones can be reached only through getChild.
ConfigBlock* ConfigBlock::findChild(const char* name) const {
    for (ConfigBlock* child : m_children) {
        if (strcmp(child->getName(), name) == 0) {
            return child;
        }
    }
    return nullptr;
}

ConfigBlock* ConfigBlock::addChild(const char* name) {
    ConfigBlock* child = new ConfigBlock(m_document, name);
    // Reserve first, so that a failing append cannot lose the new block.
    m_children.reserve(m_children.size() + 1);
    m_children.append(child);
    return child;
}

namespace {

// Adding and finding must both hash through this function, or indexed names would not be found
// again.
uint32_t hashName(const char* name) { return fnv1a(name, strlen(name)); }

} // namespace

int ConfigBlock::findPropertyIndex(const char* name) const {
    // Below the threshold m_propertyIndex is still empty, so this scan is needed for correct
    // results and not just for speed: 15 properties are scanned, 16 are looked up by hash.
    if (m_properties.size() < INDEXED_PROPERTIES) {
        for (int i = 0; i < m_properties.size(); ++i) {
            if (strcmp(m_properties[i].name.c_str(), name) == 0) {
                return i;
            }
        }
        return -1;
    }
    // The index holds positions, not names. Different names can share a hash, so the lambda
    // compares the real name at each candidate position.
    const int* found = m_propertyIndex.find(
        hashName(name), [this, name](int i) { return strcmp(m_properties[i].name.c_str(), name) == 0; });
    return found ? *found : -1;
}

// The pointer leads into m_properties, so use it before the next setValue, which may overwrite the
// value or grow the array.
const ConfigValue* ConfigBlock::findProperty(const char* name) const {
    const int i = findPropertyIndex(name);
    return i >= 0 ? &m_properties[i].value : nullptr;
}

const char* ConfigBlock::getString(const char* name, const char* defaultValue) const {
    const ConfigValue* value = findProperty(name);
    return value && value->getType() == CONFIG_VALUE_STRING ? value->getString() : defaultValue;
}

bool ConfigBlock::getBool(const char* name, bool defaultValue) const {
    const ConfigValue* value = findProperty(name);
    return value && value->getType() == CONFIG_VALUE_BOOL ? value->getBool() : defaultValue;
}

// For example 2.9 gives 2, -2.9 gives -2 and 1e12 gives 2147483647.
int ConfigBlock::getInt(const char* name, int defaultValue) const {
    const ConfigValue* value = findProperty(name);
    if (!value || value->getType() != CONFIG_VALUE_NUMBER) {
        return defaultValue;
    }
    // Converting a double outside the int range is undefined; hold it to the range.
    const double number = value->getNumber();
    // NaN compares false with everything, so it would pass both range checks below and reach the
    // cast.
    if (std::isnan(number)) {
        return defaultValue;
    }
    if (number >= 2147483647.0) {
        return 2147483647;
    }
    if (number <= -2147483648.0) {
        return -2147483647 - 1;
    }
    return static_cast<int>(number);
}

float ConfigBlock::getFloat(const char* name, float defaultValue) const {
    const ConfigValue* value = findProperty(name);
    return value && value->getType() == CONFIG_VALUE_NUMBER ? value->getFloat() : defaultValue;
}

double ConfigBlock::getDouble(const char* name, double defaultValue) const {
    const ConfigValue* value = findProperty(name);
    return value && value->getType() == CONFIG_VALUE_NUMBER ? value->getNumber() : defaultValue;
}

bool ConfigBlock::getFloats(const char* name, int count, float* values) const {
    const ConfigValue* value = findProperty(name);
    // The type is tested first, so getArray is called only on an array value.
    return value && value->getType() == CONFIG_VALUE_ARRAY && value->getArray()->getNumbers(count, values);
}

Vec2 ConfigBlock::getVec2(const char* name, const Vec2& defaultValue) const {
    // Left unset on purpose: the elements are read only after getFloats has returned true.
    float values[2];
    return getFloats(name, 2, values) ? Vec2(values[0], values[1]) : defaultValue;
}

Vec3 ConfigBlock::getVec3(const char* name, const Vec3& defaultValue) const {
    float values[3];
    return getFloats(name, 3, values) ? Vec3(values[0], values[1], values[2]) : defaultValue;
}

Vec4 ConfigBlock::getVec4(const char* name, const Vec4& defaultValue) const {
    float values[4];
    return getFloats(name, 4, values) ? Vec4(values[0], values[1], values[2], values[3]) : defaultValue;
}

// A replaced property keeps its position, so the order in which properties are saved does not
// change and the index needs no update.
void ConfigBlock::setValue(const char* name, ConfigValue value) {
    const int i = findPropertyIndex(name);
    if (i >= 0) {
        m_properties[i].value = std::move(value);
        return;
    }
    m_properties.append(ConfigProperty{String(name), std::move(value)});
    // The index starts when the block reaches its size, with every property so far.
    const int count = m_properties.size();
    // The 16th property adds positions 0 to 15 at once, and the 17th adds just 16. Positions stay
    // valid because no method removes or reorders properties.
    if (count == INDEXED_PROPERTIES) {
        for (int k = 0; k < count; ++k) {
            m_propertyIndex.add(hashName(m_properties[k].name.c_str()), k);
        }
    } else if (count > INDEXED_PROPERTIES) {
        m_propertyIndex.add(hashName(name), count - 1);
    }
}

void ConfigBlock::setString(const char* name, const char* text) {
    // The pool frees nothing before the document goes, so replacing a string leaves its earlier
    // copy in place.
    setValue(name, ConfigValue::fromString(m_document->internString(text)));
}

void ConfigBlock::setBool(const char* name, bool value) {
    setValue(name, ConfigValue::fromBool(value));
}

void ConfigBlock::setInt(const char* name, int value) {
    setValue(name, ConfigValue::fromNumber(value));
}

void ConfigBlock::setFloat(const char* name, float value) {
    setValue(name, ConfigValue::fromNumber(value));
}

void ConfigBlock::setDouble(const char* name, double value) {
    setValue(name, ConfigValue::fromNumber(value));
}

void ConfigBlock::setFloats(const char* name, int count, const float* values) {
    // The array is filled before setValue sees it, so the old value stays until the new one is
    // complete. A count of 0 stores an empty array.
    ConfigValue array = ConfigValue::fromArray(new ConfigArray);
    for (int i = 0; i < count; ++i) {
        array.getArray()->append(ConfigValue::fromNumber(values[i]));
    }
    setValue(name, std::move(array));
}

void ConfigBlock::setVec2(const char* name, const Vec2& value) {
    const float values[] = {value.x, value.y};
    setFloats(name, 2, values);
}

void ConfigBlock::setVec3(const char* name, const Vec3& value) {
    const float values[] = {value.x, value.y, value.z};
    setFloats(name, 3, values);
}

void ConfigBlock::setVec4(const char* name, const Vec4& value) {
    const float values[] = {value.x, value.y, value.z, value.w};
    setFloats(name, 4, values);
}

} // namespace core
