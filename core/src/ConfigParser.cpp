/*
 * Reads the text format in two passes: tokenize cuts the whole text into m_tokens, then parse
 * walks them by recursive descent, with m_cursor as the shared position. Each parse method starts
 * with the cursor on the first token of its construct and leaves it just past the last. Tokens
 * point into the source text and are not NUL-terminated, so names, numbers and strings are copied
 * out when used. Every error ends in fail, which throws, so the code after a failed check can rely
 * on the check.
 */
#include "ConfigParser.h"

#include "ConfigBlock.h"
#include "ConfigFile.h"
#include "Exception.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace core {

namespace {

const char* const SYNTAX_ERROR = "syntax error";
const char* const IDENTIFIER_EXPECTED = "identifier expected";
const char* const CHARACTER_EXPECTED = "%c expected";
const char* const UNMATCHED_COMMENT = "unmatched comment";
const char* const NEWLINE_INSIDE_STRING = "newline inside string";
const char* const UNTERMINATED_STRING = "unterminated string";
const char* const UNEXPECTED_END_OF_FILE = "unexpected end of file";
const char* const NUMBER_OUT_OF_RANGE = "number out of range";
const char* const NESTING_TOO_DEEP = "nesting too deep";

bool isDigit(char c) {
    // The cast is needed because the ctype functions are undefined for negative values, which a
    // plain char can hold for bytes above 127. The three helpers below do the same.
    return isdigit(static_cast<unsigned char>(c)) != 0;
}

bool isAlpha(char c) {
    return isalpha(static_cast<unsigned char>(c)) != 0;
}

bool isAlnum(char c) {
    return isalnum(static_cast<unsigned char>(c)) != 0;
}

bool isSpace(char c) {
    return isspace(static_cast<unsigned char>(c)) != 0;
}

bool tokenIs(const ConfigToken& token, const char* word) {
    // The lengths are compared first, so "trueish" does not match "true" and memcmp stays within
    // the token.
    return static_cast<size_t>(token.length) == strlen(word) && memcmp(token.text, word, token.length) == 0;
}

} // namespace

ConfigParser::ConfigParser(ConfigFile* document, const char* text, const char* name)
    : m_document(document), m_text(text), m_name(name), m_cursor(0) {}

const Array<ConfigToken>& ConfigParser::tokenize() {
    m_tokens.clear();
    m_tokens.reserve(8192);
    m_cursor = 0;
    const char* p = m_text;
    // Windows editors often begin UTF-8 files with a byte order mark.
    if (strncmp(p, "\xEF\xBB\xBF", 3) == 0) {
        p += 3;
    }
    // Each branch must move p forward or throw, or the loop would not end.
    while (*p) {
        const char* start = p;
        const char c = *p;
        // Tested before numbers, since both can begin with "-".
        if (c == '-' && p[1] == '-') {
            if (p[2] == '[' && p[3] == '[') {
                // Block comments do not nest: the first "--]]" closes. A missing one is reported
                // at the line where the comment opens.
                const char* end = strstr(p + 4, "--]]");
                if (!end) {
                    fail(start, UNMATCHED_COMMENT);
                }
                p = end + 4;
            } else {
                while (*p && *p != '\n') {
                    ++p;
                }
            }
        } else if (c == '-' || isDigit(c)) {
            // A number stops before "--", so a comment may follow it directly.
            ++p;
            // Collects characters loosely and leaves the judgement to numberOf. Exponents are not
            // part of a number: "1e5" becomes the number 1 and the identifier e5, which the parser
            // then refuses. "-.5" is one token, but a leading "." without the sign is a syntax
            // error.
            while (isDigit(*p) || *p == '.' || (*p == '-' && p[1] != '-')) {
                ++p;
            }
            m_tokens.append(ConfigToken{CONFIG_TOKEN_NUMBER, start, static_cast<int>(p - start)});
        } else if (c == '"') {
            ++p;
            while (*p != '"') {
                if (*p == '\n') {
                    fail(start, NEWLINE_INSIDE_STRING);
                }
                if (*p == 0) {
                    fail(start, UNTERMINATED_STRING);
                }
                ++p;
            }
            // The quotes are left out: for "ab" p stands 3 past start, so the length is 3 - 1 = 2.
            // An empty string gives a token of length 0.
            m_tokens.append(ConfigToken{CONFIG_TOKEN_STRING, start + 1, static_cast<int>(p - start - 1)});
            ++p;
        } else if (isAlpha(c)) {
            while (isAlnum(*p) || *p == '_') {
                ++p;
            }
            m_tokens.append(ConfigToken{CONFIG_TOKEN_IDENTIFIER, start, static_cast<int>(p - start)});
        } else if (isSpace(c)) {
            ++p;
        } else {
            int kind;
            switch (c) {
            case '{':
                kind = CONFIG_TOKEN_OPEN;
                break;
            case '}':
                kind = CONFIG_TOKEN_CLOSE;
                break;
            case '=':
                kind = CONFIG_TOKEN_EQUALS;
                break;
            case ',':
                kind = CONFIG_TOKEN_COMMA;
                break;
            default:
                // fail does not return, so kind is set whenever the token is appended.
                fail(start, SYNTAX_ERROR);
            }
            m_tokens.append(ConfigToken{kind, start, 1});
            ++p;
        }
    }
    return m_tokens;
}

ConfigBlock* ConfigParser::parse() {
    // The whole text is tokenized before any block is made, so a bad character near the end is
    // reported ahead of a grammar error near the start.
    tokenize();
    // Frees the partly built tree when an item throws.
    std::unique_ptr<ConfigBlock> root(new ConfigBlock(m_document, "root"));
    // Top-level items follow each other without commas, unlike those inside a block.
    while (current()) {
        parseItem(root.get(), 0);
    }
    return root.release();
}

void ConfigParser::parseItem(ConfigBlock* block, int depth) {
    // Only the second token decides. The first is checked by the method chosen, so "5 = 1" fails
    // with "identifier expected", while "a 1" is a syntax error.
    const ConfigToken* following = next();
    if (following && following->kind == CONFIG_TOKEN_EQUALS) {
        parseProperty(block, depth);
    } else if (following && following->kind == CONFIG_TOKEN_OPEN) {
        parseBlock(block, depth);
    } else {
        failHere(SYNTAX_ERROR);
    }
}

void ConfigParser::parseProperty(ConfigBlock* block, int depth) {
    const ConfigToken* name = current();
    if (!name || name->kind != CONFIG_TOKEN_IDENTIFIER) {
        failHere(IDENTIFIER_EXPECTED);
    }
    ++m_cursor;
    expect(CONFIG_TOKEN_EQUALS, '=');
    ConfigValue value = parseValue(depth);
    // When a name is repeated the last value wins but keeps the first one's position, as setValue
    // replaces in place.
    block->setValue(String(name->text, name->length).c_str(), std::move(value));
}

void ConfigParser::parseBlock(ConfigBlock* parent, int depth) {
    const ConfigToken* name = current();
    if (!name || name->kind != CONFIG_TOKEN_IDENTIFIER) {
        failHere(IDENTIFIER_EXPECTED);
    }
    // Top-level blocks have depth 0, so 256 levels are accepted and the 257th fails. Arrays share
    // the count, because parseProperty hands its block's depth to parseValue.
    if (depth >= MAX_DEPTH) {
        failHere(NESTING_TOO_DEEP);
    }
    // A repeated block name adds another child; the two are not merged.
    ConfigBlock* block = parent->addChild(String(name->text, name->length).c_str());
    ++m_cursor;
    expect(CONFIG_TOKEN_OPEN, '{');
    while (!atListEnd()) {
        parseItem(block, depth + 1);
        skipSeparator();
    }
    expect(CONFIG_TOKEN_CLOSE, '}');
}

ConfigValue ConfigParser::parseValue(int depth) {
    const ConfigToken* token = current();
    if (!token) {
        failHere(UNEXPECTED_END_OF_FILE);
    }
    switch (token->kind) {
    case CONFIG_TOKEN_IDENTIFIER:
        if (tokenIs(*token, "true") || tokenIs(*token, "false")) {
            ++m_cursor;
            // The first letter is enough, as the token is already known to be one of the two
            // words.
            return ConfigValue::fromBool(token->text[0] == 't');
        }
        failHere(SYNTAX_ERROR);
    case CONFIG_TOKEN_NUMBER: {
        // Converted before the cursor moves, so that failHere inside numberOf reports the number's
        // own line.
        const double number = numberOf(*token);
        ++m_cursor;
        return ConfigValue::fromNumber(number);
    }
    case CONFIG_TOKEN_STRING:
        ++m_cursor;
        return ConfigValue::fromString(m_document->internString(token->text, token->length));
    case CONFIG_TOKEN_OPEN:
        break;
    default:
        failHere(SYNTAX_ERROR);
    }
    // Only an opening brace gets this far; the other kinds have returned or thrown.
    if (depth >= MAX_DEPTH) {
        failHere(NESTING_TOO_DEEP);
    }
    ++m_cursor;
    ConfigValue array = ConfigValue::fromArray(new ConfigArray);
    // For "{ 1, 2 }" the comma after 1 is consumed, nothing is consumed after 2, and expect takes
    // the brace. A comma before the brace is accepted too.
    while (!atListEnd()) {
        array.getArray()->append(parseValue(depth + 1));
        skipSeparator();
    }
    expect(CONFIG_TOKEN_CLOSE, '}');
    return array;
}

double ConfigParser::numberOf(const ConfigToken& token) {
    // Copied out because the characters that follow the token could extend the number.
    const String digits(token.text, token.length);
    char* end = nullptr;
    const double number = strtod(digits.c_str(), &end);
    // "-", "1-2" or "1.2.3" are scanned as one token but are no number; rather than
    // keep whatever prefix converts, refuse them.
    if (end != digits.c_str() + digits.length()) {
        failHere(SYNTAX_ERROR);
    }
    // strtod gives infinity for a number too large for a double, for instance one of 400 digits.
    if (std::isinf(number)) {
        failHere(NUMBER_OUT_OF_RANGE);
    }
    return number;
}

bool ConfigParser::atListEnd() const {
    const ConfigToken* token = current();
    // Text that ends inside a list has to throw here, since the list loops stop only at a closing
    // brace.
    if (!token) {
        failHere(SYNTAX_ERROR);
    }
    return token->kind == CONFIG_TOKEN_CLOSE;
}

void ConfigParser::skipSeparator() {
    // The brace is left in place for the caller's loop to see.
    if (atListEnd()) {
        return;
    }
    if (current()->kind != CONFIG_TOKEN_COMMA) {
        failHere(SYNTAX_ERROR);
    }
    ++m_cursor;
}

// Must accept the same names as the identifier branch of tokenize, because ConfigFile relies on it
// to refuse names that would not read back. An empty name fails at once, as NUL is not a letter.
bool ConfigParser::isIdentifier(const char* name) {
    if (!isAlpha(name[0])) {
        return false;
    }
    for (const char* p = name + 1; *p; ++p) {
        if (!isAlnum(*p) && *p != '_') {
            return false;
        }
    }
    return true;
}

void ConfigParser::expect(int kind, char character) {
    const ConfigToken* token = current();
    if (!token || token->kind != kind) {
        failHere(String::format(CHARACTER_EXPECTED, character).c_str());
    }
    ++m_cursor;
}

void ConfigParser::fail(const char* at, const char* message) const {
    if (!at) {
        at = m_text + strlen(m_text);
    }
    int line = 1;
    for (const char* p = m_text; p < at; ++p) {
        line += *p == '\n';
    }
    throw Exception("%s:%d: %s", m_name.c_str(), line, message);
}

void ConfigParser::failHere(const char* message) const {
    const ConfigToken* token = current();
    fail(token ? token->text : nullptr, message);
}

} // namespace core
