/*
 * Implements a growable, NUL-terminated string that owns its buffer, along with formatting and
 * splitting. An empty string may have no buffer at all, and reserve is the one place that
 * allocates, with append and insert going through it. Edits rely on the stored length, while
 * searches and comparisons stop at the first NUL. Sources that may lie inside the string's own
 * buffer are copied or kept alive until they have been read.
 */
#include "String.h"

#include "Array.h"
#include "Exception.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace core {

namespace {

// Returns whether p points into the n bytes at block (a null block holds nothing).
bool pointsInto(const char* p, const char* block, int n) {
    // Compared as integers, because ordering pointers into unrelated blocks has no specified
    // result.
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    const uintptr_t begin = reinterpret_cast<uintptr_t>(block);
    return block && at >= begin && at < begin + static_cast<uintptr_t>(n);
}

} // namespace

void checkGrowth(int64_t need, int limit) {
    if (need > limit) {
        throw Exception("Cannot grow a container to %.0f elements: it holds at most %d", static_cast<double>(need),
                        limit);
    }
}

// Grows by half, or straight to need when that is larger: capacity 10 with need 11 gives 15, with
// need 40 gives 40. The 64-bit sum cannot overflow near the limit, where the result is clamped
// instead.
int grownCapacity(int capacity, int64_t need, int limit) {
    checkGrowth(need, limit);
    const int64_t grown = capacity + static_cast<int64_t>(capacity) / 2;
    if (grown > limit) {
        return limit;
    }
    return static_cast<int>(grown > need ? grown : need);
}

String::String(const char* text) : String() {
    append(text);
}

String::String(const char* text, int n) : String() {
    append(text, n);
}

String::String(const String& other) : String() {
    append(other.m_data, other.m_length);
}

String::String(String&& other) noexcept
    : m_data(other.m_data), m_length(other.m_length), m_capacity(other.m_capacity) {
    other.m_data = nullptr;
    other.m_length = 0;
    other.m_capacity = 0;
}

String::~String() {
    delete[] m_data;
}

String& String::operator=(const String& other) {
    // Self-assignment has to be excluded, since the source buffer would be deleted before it is
    // copied.
    if (this != &other) {
        delete[] m_data;
        m_data = nullptr;
        m_length = 0;
        m_capacity = 0;
        append(other.m_data, other.m_length);
    }
    return *this;
}

String& String::operator=(String&& other) noexcept {
    if (this != &other) {
        delete[] m_data;
        m_data = other.m_data;
        m_length = other.m_length;
        m_capacity = other.m_capacity;
        other.m_data = nullptr;
        other.m_length = 0;
        other.m_capacity = 0;
    }
    return *this;
}

String& String::operator=(const char* text) {
    // Detach first so that text may point into the old buffer.
    char* old = m_data;
    m_data = nullptr;
    m_length = 0;
    m_capacity = 0;
    append(text);
    delete[] old;
    return *this;
}

void String::reserve(int64_t n) {
    if (m_capacity >= n) {
        return;
    }
    // One byte more than the capacity holds the NUL, so the capacity stops one short of
    // the largest int.
    const int capacity = grownCapacity(m_capacity, n, INT32_MAX - 1);
    // The new block is complete before the old one is freed, so a failed size check or allocation
    // leaves the string unchanged.
    char* data = new char[static_cast<size_t>(capacity) + 1];
    if (m_length > 0) {
        memcpy(data, m_data, m_length);
    }
    data[m_length] = 0;
    delete[] m_data;
    m_data = data;
    m_capacity = capacity;
}

void String::append(const char* text, int n) {
    if (n <= 0 || !text) {
        return;
    }
    if (static_cast<int64_t>(m_length) + n > m_capacity) {
        // The source may lie in the buffer that growing frees: copy it out first.
        if (pointsInto(text, m_data, m_capacity + 1)) {
            String copy(text, n);
            append(copy.m_data, n);
            return;
        }
        reserve(static_cast<int64_t>(m_length) + n);
    }
    // With enough capacity, text may still point into this buffer, so the ranges can overlap and
    // memcpy would not do.
    memmove(m_data + m_length, text, n);
    m_length += n;
    m_data[m_length] = 0;
}

void String::append(const char* text) {
    if (text) {
        append(text, static_cast<int>(strlen(text)));
    }
}

void String::insert(int pos, const char* text) {
    if (pos < 0 || pos > m_length || !text) {
        return;
    }
    const int n = static_cast<int>(strlen(text));
    if (n == 0) {
        return;
    }
    // A source in the own buffer is copied even when no growth is needed, because opening the gap
    // would shift its bytes before they are read.
    if (pointsInto(text, m_data, m_length + 1)) {
        insert(pos, String(text, n));
        return;
    }
    reserve(static_cast<int64_t>(m_length) + n);
    // Moves the tail together with its NUL: inserting "cd" at 2 in "abef" shifts the 3 bytes of
    // "ef" and its terminator to position 4.
    memmove(m_data + pos + n, m_data + pos, m_length - pos + 1);
    memcpy(m_data + pos, text, n);
    m_length += n;
}

void String::insert(int pos, const String& text) {
    if (&text == this) {
        insert(pos, String(text));
        return;
    }
    insert(pos, text.c_str());
}

// Both ends are inclusive: erase(1, 2) on "abcdef" leaves "adef". A range that is reversed or
// reaches outside the text is ignored as a whole, not clipped.
void String::erase(int first, int last) {
    if (first < 0 || first > last || last >= m_length) {
        return;
    }
    memmove(m_data + first, m_data + last + 1, m_length - last);  // includes the NUL
    m_length -= last - first + 1;
}

int String::searchLength() const {
    return m_data ? static_cast<int>(strlen(m_data)) : 0;
}

int String::find(const char* pattern, int start) const {
    const int length = searchLength();
    if (start < 0 || start >= length) {
        return -1;
    }
    const char* hit = strstr(m_data + start, pattern);
    return hit ? static_cast<int>(hit - m_data) : -1;
}

// Scans forward and keeps the last hit, so start is the lowest position considered, not the point
// from which to search backwards.
int String::rfind(const char* pattern, int start) const {
    int last = -1;
    for (int at = find(pattern, start); at >= 0; at = find(pattern, at + 1)) {
        last = at;
    }
    return last;
}

int String::count(const char* pattern, int start) const {
    int n = 0;
    // Advances by one character, so overlapping occurrences count: "aa" is found twice in "aaa".
    for (int at = find(pattern, start); at >= 0; at = find(pattern, at + 1)) {
        ++n;
    }
    return n;
}

bool String::startsWith(const char* prefix) const {
    const size_t n = strlen(prefix);
    return n <= static_cast<size_t>(m_length) && memcmp(c_str(), prefix, n) == 0;
}

void String::replace(const char* pattern, const char* replacement) {
    const int patternLength = static_cast<int>(strlen(pattern));
    if (patternLength == 0 || !m_data) {
        return;
    }
    const int replacementLength = static_cast<int>(strlen(replacement));
    // Equal lengths of one allow replacement in place, with no allocation.
    if (patternLength == 1 && replacementLength == 1) {
        for (char* p = m_data; *p; ++p) {
            if (*p == *pattern) {
                *p = *replacement;
            }
        }
        return;
    }
    // Build the result in one pass: each occurrence is replaced once and the
    // inserted text is never searched again.
    const String source(*this);
    String result;
    result.reserve(m_length);
    int from = 0;
    for (int at = source.find(pattern, 0); at >= 0; at = source.find(pattern, from)) {
        result.append(source.m_data + from, at - from);
        result.append(replacement, replacementLength);
        // Skips the whole occurrence, so matches do not overlap here: replacing "aa" by "b" in
        // "aaa" gives "ba".
        from = at + patternLength;
    }
    // The pattern is not empty, so any hit would have moved from past 0; here nothing matched and
    // the string stays as it is.
    if (from == 0) {
        return;
    }
    result.append(source.m_data + from, source.m_length - from);
    *this = static_cast<String&&>(result);
}

// Both ends are inclusive and a negative last means the end: on "abcdef", (2, 4) gives "cde" and
// (2, -1) gives "cdef". A first outside the text gives an empty string.
String String::substring(int first, int last) const {
    if (first < 0 || first > m_length) {
        first = m_length;
    }
    if (last < 0 || last >= m_length) {
        last = m_length - 1;
    }
    if (last < first) {
        return String();
    }
    return String(m_data + first, last - first + 1);
}

void String::toLower() {
    for (int i = 0; i < m_length; ++i) {
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF.
        m_data[i] = static_cast<char>(tolower(static_cast<unsigned char>(m_data[i])));
    }
}

void String::toUpper() {
    for (int i = 0; i < m_length; ++i) {
        m_data[i] = static_cast<char>(toupper(static_cast<unsigned char>(m_data[i])));
    }
}

String String::formatList(const char* format, va_list args) {
    char buffer[1024];
    va_list copy;
    // The first vsnprintf uses up its argument list, so it gets a copy and args remains usable for
    // a second pass.
    va_copy(copy, args);
    const int n = vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    if (n < 0) {
        return String();
    }
    // n excludes the NUL, so 1023 characters still fit in the buffer and 1024 take the longer
    // path.
    if (n < static_cast<int>(sizeof buffer)) {
        return String(buffer, n);
    }
    // Longer results are grown rather than cut.
    String result;
    result.reserve(n);
    vsnprintf(result.m_data, n + 1, format, args);
    result.m_length = n;
    return result;
}

String String::format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    String result = formatList(format, args);
    va_end(args);
    return result;
}

String operator+(const String& left, const String& right) {
    String result;
    // Added in 64 bits so that an excessive total reaches the limit check in reserve instead of
    // overflowing.
    result.reserve(static_cast<int64_t>(left.length()) + right.length());
    result.append(left);
    result.append(right);
    return result;
}

String operator+(const String& left, const char* right) {
    String result(left);
    result.append(right);
    return result;
}

bool operator==(const String& a, const String& b) {
    return strcmp(a.c_str(), b.c_str()) == 0;
}

bool operator==(const String& a, const char* b) {
    return strcmp(a.c_str(), b) == 0;
}

// Empty pieces between separators are kept, but a trailing separator adds none: "a,,b" gives "a",
// "" and "b", while "a," gives just "a". An empty separator yields the whole text as one piece,
// and empty text yields no pieces.
Array<String> splitString(const char* text, const char* separator) {
    Array<String> pieces;
    const int length = static_cast<int>(strlen(text));
    const int separatorLength = static_cast<int>(strlen(separator));
    if (separatorLength == 0) {
        if (length > 0) {
            pieces.append(String(text, length));
        }
        return pieces;
    }
    int offset = 0;
    while (offset < length) {
        const char* hit = strstr(text + offset, separator);
        const int end = hit ? static_cast<int>(hit - text) : length;
        pieces.append(String(text + offset, end - offset));
        offset = end + separatorLength;
    }
    return pieces;
}

} // namespace core
