/*
 * Checks the text configuration format from its tokens to saved files. Text goes through
 * ConfigParser into the tree of a ConfigFile, whose root ConfigBlock holds properties and child
 * blocks; getters read that tree, setters change it, and toText or save turn it back into text.
 * Several tests close the circle by parsing what was written. File tests mount a MemoryFileSystem
 * first, since load and save find their files by name.
 */
#include "core/src/ConfigBlock.h"
#include "core/src/ConfigFile.h"
#include "core/src/ConfigParser.h"
#include "core/src/Exception.h"
#include "support/ExceptionMessage.h"
#include "support/MemoryFileSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using core::ConfigArray;
using core::ConfigBlock;
using core::ConfigFile;
using core::ConfigValue;
using testing_support::MemoryFileSystem;
using testing_support::MountScope;
using testing_support::messageOf;

namespace {

// Returns the message of parsing text named "t", or "<no exception>".
std::string parseError(const std::string& text) {
    // A fresh document for each text, so no case can see what an earlier one left behind.
    ConfigFile document;
    return messageOf([&] { document.parse(text.c_str(), "t"); });
}

// Returns the tokens of text as "kind:characters" pieces.
std::vector<std::string> tokensOf(const char* text) {
    ConfigFile document;
    core::ConfigParser parser(&document, text, "t");
    std::vector<std::string> out;
    for (const core::ConfigToken& token : parser.tokenize()) {
        // A token is a pointer and a length, so its string is built from both and takes in nothing
        // of the text that follows.
        out.push_back(std::to_string(token.kind) + ":" + std::string(token.text, static_cast<size_t>(token.length)));
    }
    return out;
}

} // namespace

TEST(ConfigParser, Tokens) {
    struct Case { const char* text; std::vector<std::string> tokens; };
    // The kinds appear as numbers: 0 is an identifier, 1 a number, 2 a string without its quotes,
    // 3 and 4 the braces, 5 the equals sign and 6 the comma. The tokenizer is lenient and leaves
    // refusal to the parser: "1e5" becomes a number and a name, and a lone minus counts as a
    // number, yet "x = 1e5" and "x = -" are both syntax errors further down.
    const Case cases[] = {
        {"a_1 = -2.5", {"0:a_1", "5:=", "1:-2.5"}},
        {"1e5", {"1:1", "0:e5"}},  // no exponents
        {"s = \"x -- y\"", {"0:s", "5:=", "2:x -- y"}},
        {"{},=", {"3:{", "4:}", "6:,", "5:="}},
        {"-- a comment\nx--[[ a\nblock --]]y", {"0:x", "0:y"}},
        {"5--five", {"1:5"}},  // a comment may follow a number directly
        {"-x", {"1:-", "0:x"}},
        {"\xEF\xBB\xBFx", {"0:x"}},  // a UTF-8 byte order mark is skipped
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tokensOf(c.text), c.tokens) << c.text;
    }
}

TEST(ConfigFile, ParsesPropertiesBlocksAndArrays) {
    ConfigFile document;
    // Properties at the top level follow one another without commas, while those inside a block
    // are separated by them, with one more allowed at the end. The top level here has the
    // properties a, e and f and two blocks, both named b.
    document.parse("a = 1 b { c = \"x\", d = { 1, 2, 3 }, }\n"
                   "e = { true, \"s\", { }, { -1.5 } } b { } f = false",
                   "t");
    const ConfigBlock* root = document.getRoot();
    EXPECT_STREQ(root->getName(), "root");
    ASSERT_EQ(root->getPropertyCount(), 3);
    EXPECT_STREQ(root->getPropertyName(0), "a");
    EXPECT_EQ(root->getPropertyValue(0).getType(), core::CONFIG_VALUE_NUMBER);
    EXPECT_EQ(root->getInt("a", 0), 1);
    // The default is true, so false can only have come from the text.
    EXPECT_FALSE(root->getBool("f", true));
    ASSERT_EQ(root->getChildCount(), 2);
    const ConfigBlock* b = root->findChild("b");
    EXPECT_EQ(b, root->getChild(0));  // the first of two blocks named b
    EXPECT_STREQ(b->getString("c", ""), "x");
    EXPECT_EQ(b->getVec3("d", core::Vec3()).z, 3.0f);
    EXPECT_EQ(b->getVec2("d", core::Vec2(7, 8)).x, 7.0f);  // three numbers are not a Vec2
    EXPECT_EQ(root->getChild(1)->getPropertyCount(), 0);

    const ConfigArray* e = root->findProperty("e")->getArray();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->getCount(), 4);
    EXPECT_TRUE(e->getValue(0).getBool());
    EXPECT_STREQ(e->getValue(1).getString(), "s");
    EXPECT_EQ(e->getValue(2).getArray()->getCount(), 0);
    EXPECT_EQ(e->getValue(3).getArray()->getValue(0).getNumber(), -1.5);
}

TEST(ConfigFile, RepeatedPropertiesReplaceTheirValue) {
    ConfigFile document;
    // The value goes from number to array and back to number. One property must remain with the
    // last value, so each replacement also has to cope with a change of type.
    document.parse("b { a = 1, a = { 2 }, a = 3 }", "t");
    const ConfigBlock* b = document.getRoot()->getChild(0);
    ASSERT_EQ(b->getPropertyCount(), 1);
    EXPECT_EQ(b->getInt("a", 0), 3);
}

TEST(ConfigFile, SyntaxErrors) {
    struct Case { std::string text; const char* expected; };
    // The nesting is far deeper than the parser allows. LongTokensAndModestNesting shows that 100
    // levels are still accepted.
    const std::string deepArray = "x = " + std::string(100000, '{');
    std::string deepBlocks;
    for (int i = 0; i < 100000; ++i) {
        deepBlocks += "b{";
    }
    const Case cases[] = {
        {"a = 1, b = 2", "t:1: syntax error"},
        {"x = 1e5", "t:1: syntax error"},
        {"b { a = 1 a = 2 }", "t:1: syntax error"},
        {"b { , }", "t:1: syntax error"},
        {"x = y", "t:1: syntax error"},
        {"x = @", "t:1: syntax error"},
        {"_a = 1", "t:1: syntax error"},
        {"a", "t:1: syntax error"},
        {"1 = 2", "t:1: identifier expected"},
        {"\n\ns = \"a\nb\"", "t:3: newline inside string"},
        {"x = 1\n--[[ never\nclosed\n", "t:2: unmatched comment"},
        {"a = \n\n", "t:3: unexpected end of file"},
        // Unterminated strings, blocks and arrays end with an error, not a read past the end.
        {"\ns = \"abc", "t:2: unterminated string"},
        {"b {\n", "t:2: syntax error"},
        {"b { a = 1,", "t:1: syntax error"},
        {"b { c { }", "t:1: syntax error"},
        {"v = {", "t:1: syntax error"},
        {"v = { 1, 2\n\n", "t:3: syntax error"},
        {"v = { { 1 }", "t:1: syntax error"},
        // Parse errors name the line of the token at fault.
        {"a = 1\nb = 2,\nc = 3\n\n\n", "t:2: syntax error"},
        {"a = 1\nb { x = 1\ny = 2 }\n", "t:3: syntax error"},
        // Number tokens that hold no number are refused rather than cut short.
        {"x = -", "t:1: syntax error"},
        {"x = 1-2", "t:1: syntax error"},
        {"x = 1.2.3", "t:1: syntax error"},
        {"x = 1" + std::string(400, '0'), "t:1: number out of range"},
        // Hostile nesting ends with an error instead of exhausting the stack.
        {deepArray, "t:1: nesting too deep"},
        {deepBlocks, "t:1: nesting too deep"},
    };
    for (const Case& c : cases) {
        // Only the first 40 characters are shown on a failure, as two of the texts run to 100000
        // characters or more.
        EXPECT_EQ(parseError(c.text), c.expected) << c.text.substr(0, 40);
    }
}

TEST(ConfigFile, LongTokensAndModestNesting) {
    // Names and numbers of 300 characters must be read whole. The number is 1e299, long but still
    // within the range of a double.
    const std::string name(300, 'n');
    const std::string digits = "1" + std::string(299, '0');
    const std::string nested = "x = " + std::string(100, '{') + "7" + std::string(100, '}');
    EXPECT_EQ(parseError(name + " = " + digits), "<no exception>");
    EXPECT_EQ(parseError(nested), "<no exception>");
    ConfigFile document;
    document.parse((name + " = 2").c_str(), "t");
    EXPECT_EQ(document.getRoot()->getInt(name.c_str(), 0), 2);
}

TEST(ConfigFile, AFailedParseKeepsTheOldTree) {
    ConfigFile document;
    document.parse("a = 1", "t");
    // The text fails at its unclosed block, after a = 2 has been read. The old value and the
    // absence of b show that new content replaces the tree only once the whole text has parsed.
    EXPECT_THROW(document.parse("a = 2 b {", "t"), core::Exception);
    EXPECT_EQ(document.getRoot()->getInt("a", 0), 1);
    EXPECT_EQ(document.getRoot()->getChildCount(), 0);
}

TEST(ConfigBlock, GettersFallBackToTheirDefaults) {
    ConfigFile document;
    document.parse("n = -2.5 big = 99999999999 small = -99999999999 s = \"text\" t = true "
                   "v2 = { 1, 2 } v4 = { 1, 2, 3, 4 } mixed = { 1, \"2\", 3 }",
                   "t");
    const ConfigBlock* root = document.getRoot();
    // Conversion to int drops the fraction towards zero, so -2.5 gives -2 and not -3.
    EXPECT_EQ(root->getInt("n", 0), -2);
    EXPECT_EQ(root->getFloat("n", 0), -2.5f);
    EXPECT_EQ(root->getDouble("n", 0), -2.5);
    // Numbers beyond the range of int are held at its limits: 99999999999 becomes 2147483647.
    EXPECT_EQ(root->getInt("big", 0), std::numeric_limits<int>::max());
    EXPECT_EQ(root->getInt("small", 0), std::numeric_limits<int>::min());
    EXPECT_STREQ(root->getString("s", "d"), "text");
    EXPECT_TRUE(root->getBool("t", false));
    EXPECT_EQ(root->getVec2("v2", core::Vec2()).y, 2.0f);
    EXPECT_EQ(root->getVec4("v4", core::Vec4()).w, 4.0f);

    // Missing, or of another type: the default.
    EXPECT_EQ(root->getInt("s", 5), 5);
    EXPECT_EQ(root->getFloat("missing", 1.5f), 1.5f);
    EXPECT_STREQ(root->getString("n", "d"), "d");
    EXPECT_TRUE(root->getBool("n", true));
    EXPECT_EQ(root->getVec3("mixed", core::Vec3(9, 9, 9)).y, 9.0f);
    EXPECT_EQ(root->getVec3("n", core::Vec3(9, 9, 9)).x, 9.0f);
    // The 7s show whether a failed call wrote anything. "mixed" begins with a usable 1, yet
    // values[0] stays 7, so all elements have to be checked before the first is stored. The count
    // must match exactly too: two numbers do not fill a request for three.
    float values[3] = {7, 7, 7};
    EXPECT_FALSE(root->getFloats("mixed", 3, values));
    EXPECT_FALSE(root->getFloats("v2", 3, values));
    EXPECT_EQ(values[0], 7.0f);
    EXPECT_TRUE(root->getFloats("v2", 2, values));
    EXPECT_EQ(values[1], 2.0f);
    EXPECT_EQ(root->findProperty("missing"), nullptr);
    EXPECT_EQ(root->findChild("missing"), nullptr);
}

TEST(ConfigBlock, SettersReplaceInPlaceAndKeepStrings) {
    ConfigFile document;
    ConfigBlock* root = document.getRoot();
    root->setInt("a", 1);
    root->setVec3("b", core::Vec3(1, 2, 3));
    char text[] = "first";
    root->setString("c", text);
    text[0] = 'X';  // the block holds its own copy
    // Keeps the pointer to the stored characters, to look at it again after the property has been
    // given another string.
    const char* first = root->getString("c", "");
    root->setString("c", "second");
    EXPECT_STREQ(first, "first");  // replaced strings live as long as the document
    EXPECT_STREQ(root->getString("c", ""), "second");
    root->setBool("a", true);  // a new type, same place
    ASSERT_EQ(root->getPropertyCount(), 3);
    EXPECT_STREQ(root->getPropertyName(0), "a");
    EXPECT_TRUE(root->getBool("a", false));
    EXPECT_EQ(root->getVec3("b", core::Vec3()).y, 2.0f);

    // The arrays are handed over with fromArray and setValue and are not deleted here. Deleting
    // one as well would free it twice.
    ConfigArray* array = new ConfigArray;
    array->append(ConfigValue::fromNumber(1));
    array->append(ConfigValue::fromArray(new ConfigArray));
    root->setValue("b", ConfigValue::fromArray(array));  // frees the old array
    EXPECT_EQ(root->findProperty("b")->getArray()->getCount(), 2);

    ConfigBlock* child = root->addChild("child");
    // Lookup goes by the current name, so a renamed child is found under the new one at once.
    child->setName("renamed");
    EXPECT_EQ(root->findChild("renamed"), child);
    EXPECT_EQ(child->getDocument(), &document);
}

// Blocks of many properties find them through an index; they must behave as small ones.
TEST(ConfigBlock, ABlockOfManyPropertiesFindsAndReplacesEachInPlace) {
    // The counts lie just below, at and just above 16, and then far beyond it, so a fault at a
    // change from one way of searching to the other shows in one of them.
    for (int count : {15, 16, 17, 200}) {
        SCOPED_TRACE(count);
        ConfigFile document;
        std::string text = "b {";
        for (int i = 0; i < count; ++i) {
            text += " p" + std::to_string(i) + " = " + std::to_string(i) + ",";
        }
        // Repeated names replace their values in place, before and after the index starts.
        text += " p0 = -1, p" + std::to_string(count - 1) + " = -2 }";
        document.parse(text.c_str(), "t");
        ConfigBlock* b = document.getRoot()->getChild(0);
        ASSERT_EQ(b->getPropertyCount(), count);
        for (int i = 0; i < count; ++i) {
            const std::string name = "p" + std::to_string(i);
            EXPECT_STREQ(b->getPropertyName(i), name.c_str());
            // The repeated names at the end of the text win: p0 holds -1 and the last property -2,
            // while the others keep their own number.
            const int expected = i == 0 ? -1 : i == count - 1 ? -2 : i;
            EXPECT_EQ(b->getInt(name.c_str(), 99), expected) << name;
        }
        // "p" begins every name in the block and the next name is one past the last, so neither a
        // match on the prefix nor a near miss may count as found.
        EXPECT_EQ(b->findProperty("p"), nullptr);
        EXPECT_EQ(b->findProperty(("p" + std::to_string(count)).c_str()), nullptr);
        b->setString("p1", "one");
        // A new name goes to the end, at position count, and leaves the earlier properties where
        // they were. Setting p1 just before added nothing, hence count + 1.
        b->setString("late", "new");
        EXPECT_EQ(b->getPropertyCount(), count + 1);
        EXPECT_STREQ(b->getString("p1", ""), "one");
        EXPECT_STREQ(b->getString("late", ""), "new");
        EXPECT_STREQ(b->getPropertyName(count), "late");
    }
}

TEST(ConfigFile, WritesTheTextFormat) {
    ConfigFile document;
    ConfigBlock* root = document.getRoot();
    root->setInt("n", 3);
    ConfigBlock* m = root->addChild("m");
    const float v[] = {0.5f, 1.0f};
    m->setFloats("v", 2, v);
    m->setString("s", "t");
    // Shows the rules of the writer: no comma after a top-level property but one after each
    // property in a block, a blank line between properties and the first child, whole numbers
    // without decimals and others with six.
    EXPECT_EQ(std::string(document.toText().c_str()), "n = 3\n\nm{\n\tv = { 0.500000, 1 },\n\ts = \"t\",\n}\n");

    // Covers what the first document lacks: an empty array, an empty block and blocks within
    // blocks. A nested block closes with a comma and a top-level one without.
    ConfigFile nested;
    ConfigBlock* a = nested.getRoot()->addChild("a");
    a->setBool("on", false);
    a->setValue("empty", ConfigValue::fromArray(new ConfigArray));
    a->addChild("b")->addChild("c")->setDouble("x", -2.25);
    a->addChild("d");
    nested.getRoot()->addChild("e");
    EXPECT_EQ(std::string(nested.toText().c_str()),
              "a{\n"
              "\ton = false,\n"
              "\tempty = { },\n"
              "\n"
              "\tb{\n"
              "\t\tc{\n"
              "\t\t\tx = -2.250000,\n"
              "\t\t},\n"
              "\t},\n"
              "\n"
              "\td{\n"
              "\t},\n"
              "}\n"
              "\n"
              "e{\n"
              "}\n");
    ConfigFile reread;
    reread.parse(nested.toText().c_str(), "t");
    // Writing the parsed text again must give the same text, so repeated loading and saving does
    // not alter a file.
    EXPECT_EQ(std::string(reread.toText().c_str()), nested.toText().c_str());
}

// "%f" alone keeps six decimals: small numbers and long doubles would come back as
// other values. Numbers get the decimals they need, no more.
TEST(ConfigFile, WrittenNumbersReadBackUnchanged) {
    struct Case { double value; bool asFloat; const char* text; };
    // Whole numbers lose their decimals only within the range of int: -2147483648 is written bare,
    // while 3e9 gets six. A third needs 16 decimals to come back as the same double but only 8 as
    // the same float, so the type used to set the value affects the text.
    const Case cases[] = {
        {0.5, true, "0.500000"},
        {0.1, true, "0.100000"},  // a float's 0.1 needs no more than six decimals
        {0.1, false, "0.100000"},
        {1e-7, false, "0.0000001"},
        {3e9, false, "3000000000.000000"},
        {-2147483648.0, false, "-2147483648"},
        {1.0 / 3, false, "0.3333333333333333"},
        {1.0f / 3, true, "0.33333334"},
    };
    for (const Case& c : cases) {
        ConfigFile document;
        if (c.asFloat) {
            document.getRoot()->setFloat("x", static_cast<float>(c.value));
        } else {
            document.getRoot()->setDouble("x", c.value);
        }
        const std::string text = document.toText().c_str();
        EXPECT_EQ(text, std::string("x = ") + c.text + "\n");
        ConfigFile reread;
        reread.parse(text.c_str(), "t");
        if (c.asFloat) {
            // Compared exactly and in the type that was set, since the written digits have to
            // select the very same value.
            EXPECT_EQ(reread.getRoot()->getFloat("x", 0), static_cast<float>(c.value)) << c.text;
        } else {
            EXPECT_EQ(reread.getRoot()->getDouble("x", 0), c.value) << c.text;
        }
    }
}

// What the format cannot express is refused before anything is written: a saved file
// that fails to load, or loads other values, would lose the document.
TEST(ConfigFile, RefusesToWriteWhatCannotBeReadBack) {
    struct Case { std::function<void(ConfigBlock*)> set; const char* expected; };
    // Each row sets one thing the text could not carry: a string with a quote or line feed, a
    // number that is not finite, an empty value or a name the parser would refuse. The infinity is
    // the second element of its array, so the check has to look inside arrays and past their first
    // element.
    const Case cases[] = {
        {[](ConfigBlock* b) { b->setString("s", "say \"hi\""); },
         "Cannot save property s: its string holds a double quote or a line feed"},
        {[](ConfigBlock* b) { b->setString("s", "two\nlines"); },
         "Cannot save property s: its string holds a double quote or a line feed"},
        {[](ConfigBlock* b) { b->setDouble("x", std::nan("")); }, "Cannot save property x: its number is not finite"},
        {[](ConfigBlock* b) {
             const float v[] = {1, std::numeric_limits<float>::infinity()};
             b->setFloats("x", 2, v);
         },
         "Cannot save property x: its number is not finite"},
        {[](ConfigBlock* b) { b->setValue("x", ConfigValue()); }, "Cannot save property x: it has no value"},
        {[](ConfigBlock* b) { b->setInt("two words", 1); },
         "Cannot save the name \"two words\": names are a letter followed by letters, digits or _"},
        {[](ConfigBlock* b) { b->addChild("")->setInt("x", 1); },
         "Cannot save the name \"\": names are a letter followed by letters, digits or _"},
    };
    // Writable and already holding the file, so a save that started too early would be able to
    // damage it.
    MemoryFileSystem files(true);
    files.add("old.cfg", "a = 1\n");
    MountScope scope;
    scope.only({&files});
    for (const Case& c : cases) {
        ConfigFile document;
        // The offending setting sits in a child block, so the check before saving has to go
        // through the whole tree.
        c.set(document.getRoot()->addChild("block"));
        EXPECT_EQ(messageOf([&] { document.save("old.cfg"); }), c.expected);
        // The file is shared by all rows and must still have its first contents after every
        // refusal.
        EXPECT_EQ(*files.contents("old.cfg"), "a = 1\n");
    }
}

TEST(ConfigFile, DumpsTheTree) {
    ConfigFile document;
    document.parse("a = true n = 2 s = \"x\" v = { 1, \"y\", { false } } b { c = 1.5, d { } }", "t");
    // Added through the API, because the text format has no way to write a property without a
    // value. It comes after the parsed properties but before the blocks, which are dumped last.
    document.getRoot()->setValue("none", ConfigValue());
    // The dump is for reading and not for parsing: it names the type of a value, always gives
    // numbers six decimals, leaves strings unquoted and indents the contents of a block by two
    // spaces.
    EXPECT_EQ(std::string(document.toDumpText().c_str()),
              "a = bool(true)\n"
              "n = number(2.000000)\n"
              "s = string(x)\n"
              "v = {1.000000, y, {false}}\n"
              "none = ???\n"
              "block b:\n"
              "  c = number(1.500000)\n"
              "  block d:\n");
}

TEST(ConfigFile, LoadsAndSavesThroughTheFileSystem) {
    MemoryFileSystem files(true);
    files.add("mat/stone.cfg", "-- a material\nstone {\n\tcolor = { 1, 0.5, 0 },\n\tlayers = 2\n}\n");
    files.add("mat/broken.cfg", "stone {\n\tcolor = 1\n\tlayers = 2\n}\n");
    MountScope scope;
    scope.only({&files});

    ConfigFile document;
    // The same document goes through both failures before it loads a good file, so a failed load
    // must leave it usable.
    EXPECT_EQ(messageOf([&] { document.load("mat/missing.cfg"); }), "File not found: mat/missing.cfg");
    EXPECT_EQ(messageOf([&] { document.load("mat/broken.cfg"); }), "mat/broken.cfg:3: syntax error");
    document.load("mat/stone.cfg");
    const ConfigBlock* stone = document.getRoot()->findChild("stone");
    ASSERT_NE(stone, nullptr);
    EXPECT_EQ(stone->getVec3("color", core::Vec3()).y, 0.5f);

    document.save("out/stone.cfg");
    // The comment is not part of the tree and is gone after saving. The layout is the writer's
    // own: no space before the brace, 0.5 with six decimals and a comma after the last property.
    EXPECT_EQ(*files.contents("out/stone.cfg"), "stone{\n\tcolor = { 1, 0.500000, 0 },\n\tlayers = 2,\n}\n");
    ConfigFile reread;
    // Loads the saved file into a new document, which shows that the text written by save is
    // accepted by load.
    reread.load("out/stone.cfg");
    EXPECT_EQ(reread.getRoot()->findChild("stone")->getInt("layers", 0), 2);
}
