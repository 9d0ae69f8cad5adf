/*
 * Checks the compressed wrapper: a four-byte little-endian length of the original data, then a
 * zlib stream. The helpers turn buffers and exceptions into strings, so that a test can compress,
 * damage the wrapper and compare either the data or the message. Both forms of uncompress, on
 * plain bytes and on bytes deciphered along the way, must give the same data and accept or refuse
 * the same wrappers.
 */
#include "core/src/Cipher.h"
#include "core/src/Compression.h"
#include "core/src/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// compress returns a new[] buffer that the caller owns and sets its length by reference. The array
// form of unique_ptr frees it with the matching delete[].
std::string compressed(const std::string& data) {
    int length = 0;
    std::unique_ptr<unsigned char[]> buffer(core::compress(data.data(), static_cast<int>(data.size()), length));
    return std::string(reinterpret_cast<const char*>(buffer.get()), static_cast<size_t>(length));
}

// The two forms of inflation: of the wrapper's bytes, and of the wrapper enciphered,
// deciphered piece by piece on the way in.
enum Form { PLAIN, ENCIPHERED };
const Form FORMS[] = {PLAIN, ENCIPHERED};

std::string inflated(const std::string& wrapper, Form form = PLAIN) {
    int length = -1;
    std::unique_ptr<unsigned char[]> buffer;
    const int size = static_cast<int>(wrapper.size());
    if (form == PLAIN) {
        buffer.reset(core::uncompress(wrapper.data(), size, length));
    } else {
        const char key[] = "entry key";
        std::string stored = wrapper;
        // The whole wrapper is enciphered, its length header included, so the decipherer must
        // start at the first header byte. It is made anew here because its keystream moves on with
        // use.
        core::encrypt(stored.data(), &stored[0], size, key, 9);
        core::Rc4Drop768 decipher(key, 9);
        buffer.reset(core::uncompress(stored.data(), size, decipher, length));
    }
    return std::string(reinterpret_cast<const char*>(buffer.get()), static_cast<size_t>(length));
}

// Gives the failure as text, so that a wrapper wrongly accepted shows up as "<no exception>" in
// the comparison.
std::string failureOf(const std::string& wrapper, Form form = PLAIN) {
    try {
        inflated(wrapper, form);
    } catch (const core::Exception&) {
        return core::Exception::getMessage();
    }
    return "<no exception>";
}

// Puts the lowest byte first whatever the machine's order: 70000 is 0x00011170 and becomes 70 11
// 01 00.
std::string header(uint32_t n) {
    return std::string{static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                       static_cast<char>(n >> 24)};
}

const char* const DATA_ERROR = "corrupted or incomplete data (Z_DATA_ERROR)";
const char* const BUF_ERROR = "not enough room in the output buffer (Z_BUF_ERROR)";

} // namespace

TEST(Compression, RoundTrips) {
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random(12345);
    std::string noise(100000, 0);
    for (char& c : noise) {
        c = static_cast<char>(random());
    }
    // Covers both extremes: one repeated character shrinks to very little, while noise hardly
    // compresses and may come out longer than it went in. The embedded NUL shows that lengths and
    // not terminators decide.
    const std::string cases[] = {"", "a", std::string(70000, 'z'), noise, std::string("with\0nul", 8)};
    for (const std::string& data : cases) {
        const std::string wrapper = compressed(data);
        ASSERT_GE(wrapper.size(), 4u);
        EXPECT_EQ(wrapper.substr(0, 4), header(static_cast<uint32_t>(data.size())));
        for (Form form : FORMS) {
            EXPECT_EQ(inflated(wrapper, form), data) << form;
        }
    }
}

TEST(Compression, EmptyInputIsAHeaderAndAnEmptyStream) {
    const std::string wrapper = compressed("");
    EXPECT_EQ(wrapper.substr(0, 4), std::string(4, '\0'));
    EXPECT_GT(wrapper.size(), 4u);  // a valid, empty zlib stream follows
    EXPECT_EQ(inflated(wrapper), "");
}

TEST(Compression, DamagedWrappersFail) {
    const std::string text(5000, 'q');
    // The original is 5004 bytes long, which the header records and the cases below contradict.
    const std::string good = compressed(text + "tail");
    std::string flipped = good;
    // Byte 8 lies past the four-byte length and the two-byte zlib header, so the damage is in the
    // compressed data.
    flipped[8] ^= 0x55;
    std::string badHeader = good;
    // 5004 is 0x138C, so clearing the low byte leaves 0x1300, a claim of 4864 bytes.
    badHeader[0] = 0;  // claims fewer bytes than the stream holds
    struct Case { std::string wrapper; std::vector<std::string> acceptable; };
    // Where damage may be noticed at different points of inflation, either message is accepted.
    // The cut of six bytes takes zlib's four-byte checksum and two bytes of data. Of the two huge
    // claims, 0xFFFFFFF0 would be negative as an int and 0x7FFFFFF0 still positive, so a test of
    // the sign alone would not stop both.
    const Case cases[] = {
        {good.substr(0, good.size() - 6), {DATA_ERROR, BUF_ERROR}},  // cut short
        {"abc", {DATA_ERROR}},                                        // no room for a header
        {header(100) + "not a zlib stream", {DATA_ERROR}},
        {flipped, {DATA_ERROR, BUF_ERROR}},
        {badHeader, {BUF_ERROR, DATA_ERROR}},
        // Claims more than the stream inflates to: zlib's own count decides.
        {header(static_cast<uint32_t>(text.size() + 100)) + good.substr(4), {DATA_ERROR}},
        // Claims far more than any stream this short could hold: no allocation is tried.
        {header(0xFFFFFFF0u) + good.substr(4), {DATA_ERROR}},
        {header(0x7FFFFFF0u) + good.substr(4, 10), {DATA_ERROR}},
    };
    for (const Case& c : cases) {
        for (Form form : FORMS) {
            const std::string message = failureOf(c.wrapper, form);
            EXPECT_NE(std::find(c.acceptable.begin(), c.acceptable.end(), message), c.acceptable.end())
                << "got: " << message << " in form " << form;
        }
    }
}
