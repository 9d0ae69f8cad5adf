#pragma once

#include "Array.h"
#include "ConfigValue.h"
#include "String.h"

namespace core {

class ConfigBlock;
class ConfigFile;

// The kinds of token of the text data format.
enum {
    CONFIG_TOKEN_IDENTIFIER = 0,
    CONFIG_TOKEN_NUMBER = 1,
    CONFIG_TOKEN_STRING = 2,
    CONFIG_TOKEN_OPEN = 3,
    CONFIG_TOKEN_CLOSE = 4,
    CONFIG_TOKEN_EQUALS = 5,
    CONFIG_TOKEN_COMMA = 6,
};

// A token: its kind and its characters in the text (a string's without the quotes).
struct ConfigToken {
    int kind;
    const char* text;
    int length;
};

// The tokenizer and recursive-descent parser of the text data format. Errors are
// core::Exception "%s:%d: %s" with the text's name, the line of the fault (the last
// line when the text ends too early) and the message.
class ConfigParser {
public:
    // Limits how deep blocks and arrays nest, so that hostile text cannot exhaust the stack.
    static const int MAX_DEPTH = 256;

    // Prepares to parse NUL-terminated text, which must outlive the parser, into
    // blocks of document; name stands for the text in messages.
    ConfigParser(ConfigFile* document, const char* text, const char* name);

    // Splits the whole text into tokens and returns them.
    const Array<ConfigToken>& tokenize();
    // Tokenizes and parses the whole text and returns a new block named "root" that
    // the caller owns.
    ConfigBlock* parse();

    // Returns whether name is a letter followed by letters, digits or "_": one identifier token.
    static bool isIdentifier(const char* name);

private:
    // Parses a property or a block into block, chosen by the token after the current one.
    void parseItem(ConfigBlock* block, int depth);
    // Parses "name = value" into block.
    void parseProperty(ConfigBlock* block, int depth);
    // Parses "name { items }" into a new child of parent.
    void parseBlock(ConfigBlock* parent, int depth);
    // Parses a bool, number, string or array at the cursor.
    ConfigValue parseValue(int depth);
    // Returns a number token's value; throws when its characters are not one number.
    double numberOf(const ConfigToken& token);
    // Returns whether the current token closes a block or an array; throws at the end.
    bool atListEnd() const;
    // Consumes the comma after an item of a list, or throws unless "}" follows the item.
    void skipSeparator();
    // Consumes the current token when it has the kind, else throws "%c expected".
    void expect(int kind, char character);

    // Returns the current token, or null after the last.
    const ConfigToken* current() const { return m_cursor < m_tokens.size() ? &m_tokens[m_cursor] : nullptr; }
    // Returns the token after the current one, or null.
    const ConfigToken* next() const { return m_cursor + 1 < m_tokens.size() ? &m_tokens[m_cursor + 1] : nullptr; }

    // Throws the message with the line of the character at, or of the text's end for null.
    [[noreturn]] void fail(const char* at, const char* message) const;
    // Throws the message with the line of the current token, or of the text's end.
    [[noreturn]] void failHere(const char* message) const;

    ConfigFile* m_document;
    const char* m_text;
    String m_name;
    Array<ConfigToken> m_tokens;
    int m_cursor;
};

} // namespace core
