#pragma once

#include <cstdarg>
#include <cstdint>

namespace core {

template <typename T> class Array;

// A growable byte string. The buffer, when there is one, always holds a NUL after
// the last character; a string without a buffer reads as "". Positions and lengths
// count bytes; ranges (first, last) include last.
class String {
public:
    // Makes an empty string that holds no buffer.
    constexpr String() : m_data(nullptr), m_length(0), m_capacity(0) {}
    // Copies a NUL-terminated text.
    String(const char* text);
    // Copies n bytes of text.
    String(const char* text, int n);
    // Copies another string's characters.
    String(const String& other);
    // Takes over another string's buffer, leaving it empty.
    String(String&& other) noexcept;
    // Frees the buffer.
    ~String();

    // Replaces the text with a copy of the other's.
    String& operator=(const String& other);
    // Takes over the other's buffer.
    String& operator=(String&& other) noexcept;
    // Replaces the text; the argument may point into this string's own text.
    String& operator=(const char* text);

    // Returns the NUL-terminated text ("" when there is no buffer).
    const char* c_str() const { return m_data ? m_data : ""; }
    // Returns the number of characters.
    int length() const { return m_length; }
    // Returns the characters the buffer holds without reallocating.
    int capacity() const { return m_capacity; }
    // Returns whether there are no characters.
    bool isEmpty() const { return m_length == 0; }
    // Returns the byte at position i (the caller keeps i in 0..length-1).
    char operator[](int i) const { return m_data[i]; }
    // Returns a writable reference to the byte at position i (0..length-1).
    char& operator[](int i) { return m_data[i]; }

    // Makes room for n characters, growing to at least half as much again; throws
    // core::Exception past the largest length a string can have.
    void reserve(int64_t n);
    // Appends n bytes, which may lie inside this string's own buffer.
    void append(const char* text, int n);
    // Appends a NUL-terminated text.
    void append(const char* text);
    // Appends another string (which may be this one).
    void append(const String& other) { append(other.m_data, other.m_length); }
    // Appends one byte.
    void append(char c) { append(&c, 1); }

    // Inserts text before position pos; nothing unless 0 <= pos <= length.
    void insert(int pos, const char* text);
    void insert(int pos, const String& text);
    // Removes characters first..last (last included); nothing unless 0 <= first <= last < length.
    void erase(int first, int last);
    // Removes the character at pos; nothing unless 0 <= pos < length.
    void erase(int pos) { erase(pos, pos); }

    // Returns the index of the first occurrence at or after start, or -1.
    int find(const char* pattern, int start = 0) const;
    int find(const String& pattern, int start = 0) const { return find(pattern.c_str(), start); }
    // Returns the index of the last occurrence at or after start, or -1 (overlaps are seen).
    int rfind(const char* pattern, int start = 0) const;
    int rfind(const String& pattern, int start = 0) const { return rfind(pattern.c_str(), start); }
    // Returns how many occurrences begin at or after start, overlapping ones included.
    int count(const char* pattern, int start = 0) const;
    int count(const String& pattern, int start = 0) const { return count(pattern.c_str(), start); }
    // Returns whether the text begins with prefix (an empty prefix always matches).
    bool startsWith(const char* prefix) const;
    bool startsWith(const String& prefix) const { return startsWith(prefix.c_str()); }
    // Replaces every occurrence of pattern, left to right, without searching replaced text again.
    void replace(const char* pattern, const char* replacement);
    void replace(const String& pattern, const String& replacement) { replace(pattern.c_str(), replacement.c_str()); }

    // Returns characters first..last (last included; a negative last means to the end).
    String substring(int first, int last = -1) const;
    // Converts every byte with the runtime's tolower in its current locale.
    void toLower();
    // Converts every byte with the runtime's toupper in its current locale.
    void toUpper();

    // Returns the printf-style formatting of the arguments, however long.
    static String format(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // Returns the formatting of a va_list.
    static String formatList(const char* format, va_list args);

    friend bool operator==(const String& a, const String& b);
    friend bool operator==(const String& a, const char* b);

private:
    // Length of the NUL-terminated text that the searches see.
    int searchLength() const;

    char* m_data;
    int m_length;
    int m_capacity;
};

// Returns the left text followed by the right.
String operator+(const String& left, const String& right);
String operator+(const String& left, const char* right);

bool operator==(const String& a, const String& b);
bool operator==(const String& a, const char* b);
inline bool operator!=(const String& a, const String& b) { return !(a == b); }
inline bool operator!=(const String& a, const char* b) { return !(a == b); }

// Returns the capacity that a container of the given capacity grows to when it needs
// room for need elements: half as much again, or need when that is more, but no more
// than limit, the most it can hold (sizes are ints). Throws core::Exception when need is
// past limit; callers add sizes in 64 bits, so a need past the largest int stays exact.
int grownCapacity(int capacity, int64_t need, int limit = INT32_MAX);
// Throws the core::Exception of grownCapacity when need is past limit, for containers
// that choose their own growth.
void checkGrowth(int64_t need, int limit);

// Splits text at every separator; a trailing separator adds no empty piece.
Array<String> splitString(const char* text, const char* separator);

} // namespace core
