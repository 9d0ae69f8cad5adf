#include "TextFileReader.h"

#include "Exception.h"

#include <cctype>
#include <cfloat>
#include <cstdlib>
#include <limits>

namespace core {

namespace {

// Returns the token as an integer the way atoi reads it, but saturating rather than
// undefined when the digits do not fit.
long long integerOf(const String& token) {
    return strtoll(token.c_str(), nullptr, 10);
}

// Returns the token as a number the way atof reads it.
double numberOf(const String& token) {
    return strtod(token.c_str(), nullptr);
}

bool isSpace(unsigned char c) {
    return isspace(c) != 0;
}

} // namespace

TextFileReader::TextFileReader(const char* path) : InputStream(false), m_file(openFile(path)) {}

TextFileReader::~TextFileReader() = default;

int TextFileReader::availableBytes() {
    const int left = m_file->length() - m_file->tell();
    return left > 0 ? left : 0;
}

void TextFileReader::readBytes(void* buffer, int count) {
    if (count < 0) {
        throw FileReadFailedException(m_file->getFilename());
    }
    if (count > 0) {
        m_file->read(buffer, count);
    }
}

void TextFileReader::skip(int count) {
    m_file->skip(count);
}

int TextFileReader::tell() {
    return m_file->tell();
}

void TextFileReader::seek(int position) {
    m_file->seek(position);
}

void TextFileReader::readShort(uint16_t* value) {
    *value = static_cast<uint16_t>(integerOf(readToken()));
}

void TextFileReader::readInt(uint32_t* value) {
    *value = static_cast<uint32_t>(integerOf(readToken()));
}

void TextFileReader::readFloat(float* value) {
    const double number = numberOf(readToken());
    // Out of float range the conversion is undefined; the nearest float is infinite.
    if (number > FLT_MAX) {
        *value = std::numeric_limits<float>::infinity();
    } else if (number < -FLT_MAX) {
        *value = -std::numeric_limits<float>::infinity();
    } else {
        *value = static_cast<float>(number);
    }
}

void TextFileReader::readDouble(double* value) {
    *value = numberOf(readToken());
}

void TextFileReader::readBool(bool* value) {
    const String token = readToken();
    *value = token == "true" || token == "1";
}

void TextFileReader::readString(String* value) {
    *value = String();
    // The bytes left are counted once: asking the file each time costs a host call.
    int left = availableBytes();
    char c = 0;
    while (left > 0) {
        m_file->read(&c, 1);
        --left;
        if (!isSpace(static_cast<unsigned char>(c))) {
            value->append(c);
            break;
        }
    }
    while (left > 0) {
        m_file->read(&c, 1);
        --left;
        if (isSpace(static_cast<unsigned char>(c))) {
            break;
        }
        value->append(c);
    }
}

String TextFileReader::readToken() {
    String token;
    readString(&token);
    return token;
}

bool TextFileReader::readLine(String* line) {
    *line = String();
    int left = availableBytes();
    if (left == 0) {
        return false;
    }
    char c = 0;
    while (left > 0) {
        m_file->read(&c, 1);
        --left;
        if (c == '\n' || c == 0) {
            break;
        }
        line->append(c);
    }
    // Lines of Windows text files end in a carriage return before the line feed.
    if (c == '\n' && !line->isEmpty() && (*line)[line->length() - 1] == '\r') {
        line->erase(line->length() - 1);
    }
    return true;
}

} // namespace core
