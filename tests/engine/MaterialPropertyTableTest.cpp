/*
 * Checks the reader that fills objects from tables of named properties. One test pins the table of
 * Material; the others use a small Record whose rows tie a property name to a member. read()
 * parses a text, runs the table over its root and returns the filled Record, while enumeration
 * errors come out as exceptions. The two enumeration modes, by name and by number, are passed in
 * through the options and differ in what they accept.
 */
#include "support/ExceptionMessage.h"

#include "engine/Material.h"
#include "engine/PropertyTable.h"

#include "core/src/ConfigFile.h"

#include <gtest/gtest.h>

#include <string>

using engine::PropertyReadOptions;
using engine::PropertyRow;
using engine::PropertyTable;
using testing_support::messageOf;

namespace {

// A record with a field of every kind, as particle emitters have.
struct Record {
    // These starting values differ from what the reader gives for a missing property (0, false,
    // zero vectors), so a test can tell a field that was written with the default from one that
    // was never touched.
    int count = -1;
    float rate = -1.0f;
    bool burst = true;
    int blend = -1;
    core::Ref<engine::RenderableTexture> texture;
    core::Vec3 box = core::Vec3(-1, -1, -1);
    core::Vec2 range = core::Vec2(-1, -1);
};

// The order of the names after an enumeration gives its values: here Translucent is 0 and Additive
// is 1, unlike in the table of Material, where Translucent is 3.
const PropertyRow<Record> recordRows[] = {
    engine::intProperty("Count", &Record::count),
    engine::floatProperty("Rate", &Record::rate),
    engine::boolProperty("Burst", &Record::burst),
    engine::enumProperty("BlendMode", &Record::blend, "Translucent|Additive"),
    engine::textureProperty("Texture", &Record::texture),
    engine::vec3Property("Box", &Record::box),
    engine::vec2Property("Range", &Record::range),
};
// The count is written by hand and must follow the rows above: a smaller one leaves rows unread, a
// larger one runs past the array.
const PropertyTable<Record> recordTable = {recordRows, 7};

// Reads a record from the root of a text with the options.
Record read(const char* text, engine::EnumReading enums) {
    core::ConfigFile file;
    file.parse(text, "test.particles");
    Record record;
    // The name is given to the parser and again here; the enumeration errors expected below end
    // with it.
    const PropertyReadOptions options = {enums, 0, "test.particles", nullptr};
    engine::readProperties(*file.getRoot(), recordTable, record, options);
    return record;
}

} // namespace

// Order matters most inside the value lists, since a number in a library file is a position in
// them: BlendMode = 3 means Translucent.
TEST(PropertyTable, TheMaterialTableListsTheLibraryPropertiesInOrder) {
    const PropertyTable<engine::Material>& table = engine::Material::getPropertyTable();
    const struct {
        const char* name;
        int kind;
        const char* values;
    } rows[] = {
        {"DiffuseMap", engine::PROPERTY_TEXTURE, nullptr},
        {"SpecularMap", engine::PROPERTY_TEXTURE, nullptr},
        {"NormalMap", engine::PROPERTY_TEXTURE, nullptr},
        {"DoubleSided", engine::PROPERTY_BOOL, nullptr},
        {"Lighting", engine::PROPERTY_BOOL, nullptr},
        {"AlphaTest", engine::PROPERTY_BOOL, nullptr},
        {"BlendMode", engine::PROPERTY_ENUM, "Opaque|Additive|Modulative|Translucent"},
        {"TextureAddressMode", engine::PROPERTY_ENUM, "Wrap|Clamp"},
        {"Glossiness", engine::PROPERTY_FLOAT, nullptr},
        {"DepthBias", engine::PROPERTY_FLOAT, nullptr},
    };
    // An ASSERT, because the loop indexes the expected rows by the table's own count and would run
    // past them if the table grew.
    ASSERT_EQ(table.count, 10);
    for (int i = 0; i < table.count; ++i) {
        EXPECT_STREQ(table.rows[i].name, rows[i].name);
        EXPECT_EQ(table.rows[i].kind, rows[i].kind) << rows[i].name;
        if (rows[i].values) {
            EXPECT_STREQ(table.rows[i].valueNames, rows[i].values);
        }
    }
}

// The count 12.7 is cut to 12, and "additive" finds Additive, value 1, despite its case. Texture
// is left out and stays null.
TEST(PropertyTable, EveryKindIsReadAndMissingPropertiesTakeTheGettersDefaults) {
    const Record full = read(R"(
        Count = 12.7  Rate = 2.5  Burst = false  BlendMode = "additive"
        Box = { 1, 2, 3 }  Range = { 4, 5 }
    )", engine::ENUM_BY_NAME);
    EXPECT_EQ(full.count, 12);
    EXPECT_FLOAT_EQ(full.rate, 2.5f);
    EXPECT_FALSE(full.burst);
    EXPECT_EQ(full.blend, 1);
    EXPECT_EQ(full.texture.get(), nullptr);
    EXPECT_FLOAT_EQ(full.box.z, 3.0f);
    EXPECT_FLOAT_EQ(full.range.y, 5.0f);

    // BlendMode has to be present, since reading by name refuses a missing one. Box has two
    // numbers instead of three and Range three instead of two.
    const Record bare = read("BlendMode = \"Translucent\"  Box = { 1, 2 }  Range = { 1, 2, 3 }", engine::ENUM_BY_NAME);
    EXPECT_EQ(bare.count, 0);
    EXPECT_FLOAT_EQ(bare.rate, 0.0f);
    EXPECT_FALSE(bare.burst);
    EXPECT_EQ(bare.blend, 0);
    // Vectors need exactly their number of components.
    EXPECT_FLOAT_EQ(bare.box.x, 0.0f);
    // Range starts at -1, so 0 shows that the vector was replaced as a whole, not filled with the
    // first two numbers.
    EXPECT_FLOAT_EQ(bare.range.x, 0.0f);
}

// This mode has no default: a missing property fails just as a number does. Opaque is a name only
// in the table of Material, and a trailing space is enough to spoil a match.
TEST(PropertyTable, ByNameEnumerationsMustNameAValue) {
    for (const char* text : {"", "BlendMode = 1", "BlendMode = \"Opaque\"", "BlendMode = \"Additive \""}) {
        EXPECT_EQ(messageOf([&] { read(text, engine::ENUM_BY_NAME); }), "Invalid property enum value in test.particles")
            << text;
    }
}

// A missing property gives 0 in this mode, and names are accepted beside numbers. With two names,
// 2 is the first number out of range.
TEST(PropertyTable, ByNumberEnumerationsTakeNumbersInRange) {
    EXPECT_EQ(read("", engine::ENUM_BY_NUMBER).blend, 0);
    EXPECT_EQ(read("BlendMode = 1", engine::ENUM_BY_NUMBER).blend, 1);
    EXPECT_EQ(read("BlendMode = \"ADDITIVE\"", engine::ENUM_BY_NUMBER).blend, 1);
    EXPECT_EQ(messageOf([] { read("BlendMode = 2", engine::ENUM_BY_NUMBER); }),
              "Invalid property enum value in test.particles");
}

TEST(PropertyTable, EnumerationNamesMatchWithoutCaseAndTheLastEqualNameWins) {
    // In "A|b|a" the text "A" matches positions 0 and 2, and the result is 2. A mere beginning
    // such as "Clam" matches nothing and gives -1.
    const struct {
        const char* names;
        const char* text;
        int index;
    } cases[] = {
        {"Wrap|Clamp", "clamp", 1}, {"Wrap|Clamp", "WRAP", 0}, {"Wrap|Clamp", "Clam", -1},
        {"Wrap|Clamp", "", -1},     {"A|b|a", "A", 2},        {"One", "one", 0},
        {"Wrap||Clamp", "", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engine::findEnumValue(c.names, c.text), c.index) << c.names << " / " << c.text;
    }
    // There is one value more than there are bars: three bars, four values.
    EXPECT_EQ(engine::countEnumValues("Opaque|Additive|Modulative|Translucent"), 4);
    EXPECT_EQ(engine::countEnumValues("One"), 1);
}
