/*
 * Checks two ciphers: an RC4 stream cipher, used through one-call functions and through an
 * Rc4Drop768 object that keeps its place, and the XTEA block cipher. Known outputs pin down the
 * algorithms, and the rest are properties that callers depend on: deciphering restores the text,
 * pieces equal the whole, and a partial XTEA block is left alone. The one-call RC4 functions start
 * the keystream anew, while an Rc4Drop768 object carries on from its last byte, so the order and
 * lengths of its calls matter.
 */
#include "core/src/Cipher.h"
#include "core/src/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

// Enciphers into a separate buffer of the same length; the cipher adds no header or padding.
std::vector<unsigned char> rc4drop(const std::string& data, const std::vector<unsigned char>& key) {
    std::vector<unsigned char> out(data.size());
    core::encrypt(data.data(), out.data(), static_cast<int>(data.size()), key.data(), static_cast<int>(key.size()));
    return out;
}

std::vector<unsigned char> bytesOf(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

} // namespace

TEST(Rc4Drop768, PublishedVectors) {
    struct Case { std::vector<unsigned char> key; std::string plain; std::vector<unsigned char> expected; };
    std::vector<unsigned char> counting;
    for (int i = 1; i <= 16; ++i) {
        counting.push_back(static_cast<unsigned char>(i));
    }
    // The cipher combines data and keystream by XOR, so the row of zero bytes yields the bare
    // keystream, while the other row shows it applied to text.
    const Case cases[] = {
        {bytesOf("Key"), "Plaintext", {0x85, 0x70, 0x47, 0x02, 0x8b, 0x19, 0x20, 0x29, 0xfd}},
        {counting, std::string(8, '\0'), {0xec, 0xcb, 0xe1, 0x3d, 0xe1, 0xfc, 0xc9, 0x1c}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rc4drop(c.plain, c.key), c.expected) << c.plain;
    }
}

TEST(Rc4Drop768, IsItsOwnInverseAndRestartsEveryCall) {
    const std::vector<unsigned char> key = bytesOf("secret key");
    const std::string text = "some text to encipher, longer than one keystream byte";
    std::vector<unsigned char> buffer(text.begin(), text.end());
    // In place, twice: the text comes back.
    core::encrypt(buffer.data(), buffer.data(), static_cast<int>(buffer.size()), key.data(), 10);
    EXPECT_NE(buffer, bytesOf(text));
    // Applying the same keystream a second time cancels the first. The key length, 10, is that of
    // "secret key" without its terminator.
    core::decrypt(buffer.data(), buffer.data(), static_cast<int>(buffer.size()), key.data(), 10);
    EXPECT_EQ(buffer, bytesOf(text));
    // Each call starts the keystream afresh.
    EXPECT_EQ(rc4drop("abc", key)[0], rc4drop("a", key)[0]);
}

// The running keystream gives, piece by piece, what one call gives for the whole.
TEST(Rc4Drop768, PiecesAreEncipheredAsTheWhole) {
    std::string data(40000, 0);
    for (size_t i = 0; i < data.size(); ++i) {
        // Multiples of 31 alone would repeat every 256 bytes. Adding i / 97 shifts the pattern, so
        // a piece taken from the wrong place is unlikely to match.
        data[i] = static_cast<char>(i * 31 + i / 97);
    }
    const char key[] = "piece key";
    std::string whole = data;
    core::encrypt(whole.data(), &whole[0], static_cast<int>(whole.size()), key, 9);
    // The sizes cover single bytes, pieces that do not divide the data and one piece that holds
    // everything. With 7, for example, 5714 pieces cover 39998 bytes and the last has 2.
    for (int piece : {1, 7, 768, 16384, 40000}) {
        core::Rc4Drop768 stream(key, 9);
        std::string pieces = data;
        for (size_t at = 0; at < pieces.size(); at += piece) {
            // The last piece is cut to what is left, so process never runs past the buffer.
            const int length = static_cast<int>(std::min(pieces.size() - at, static_cast<size_t>(piece)));
            stream.process(&pieces[at], &pieces[at], length);
        }
        EXPECT_EQ(pieces, whole) << piece;
        // Skipping a piece leaves the stream where enciphering it would have.
        core::Rc4Drop768 skipping(key, 9);
        std::string alternate = data;
        for (size_t at = 0, n = 0; at < alternate.size(); at += piece, ++n) {
            const int length = static_cast<int>(std::min(alternate.size() - at, static_cast<size_t>(piece)));
            // Even pieces are skipped and filled in from the known result, odd ones are
            // enciphered. An odd piece comes out right only if the skip before it moved the
            // keystream by exactly its length.
            if (n % 2 == 0) {
                skipping.skip(length);
                alternate.replace(at, static_cast<size_t>(length), whole, at, static_cast<size_t>(length));
            } else {
                skipping.process(&alternate[at], &alternate[at], length);
            }
        }
        EXPECT_EQ(alternate, whole) << "skipping " << piece;
    }
    EXPECT_THROW(core::Rc4Drop768(key, 0), core::Exception);
}

TEST(Rc4Drop768, KeyBoundaries) {
    // RC4 key set-up runs for 256 steps, one key byte each, so bytes past the 256th have no
    // effect.
    std::vector<unsigned char> longKey(300, 7);
    std::vector<unsigned char> first256(longKey.begin(), longKey.begin() + 256);
    EXPECT_EQ(rc4drop("data", longKey), rc4drop("data", first256));
    char out[4];
    try {
        core::encrypt("data", out, 4, "", 0);
        // Reached only if the empty key was accepted. FAIL returns from the test, so the check in
        // the handler is not passed over unnoticed.
        FAIL();
    } catch (const core::Exception&) {
        EXPECT_STREQ(core::Exception::getMessage(), "The cipher key is empty");
    }
}

TEST(Xtea, PublishedVectorAndInverse) {
    const uint32_t key[4] = {0x03020100, 0x07060504, 0x0B0A0908, 0x0F0E0D0C};
    unsigned char block[8] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
    uint32_t words[2];
    // The block function works on two 32-bit words in place, so the bytes are copied in and out.
    // memcpy avoids the alignment and aliasing trouble of casting the byte array.
    memcpy(words, block, 8);
    core::xteaEncipherBlock(words, key);
    unsigned char enciphered[8];
    memcpy(enciphered, words, 8);
    const unsigned char expected[8] = {0xca, 0xe7, 0x69, 0x7e, 0x00, 0x6e, 0xe9, 0x21};
    EXPECT_EQ(0, memcmp(enciphered, expected, 8));
    core::xteaDecipherBlock(words, key);
    EXPECT_EQ(0, memcmp(words, block, 8));
}

TEST(Xtea, BufferFormsLeaveAPartialBlockUntouched) {
    const uint32_t key[4] = {1, 2, 3, 4};
    const std::string text = "0123456789abcdefXYZ";  // two whole blocks and three bytes
    // The # marks show which bytes were written. Of 19 characters the two 8-byte blocks cover 16,
    // and the last three are neither enciphered nor copied, so a caller has to deal with such a
    // tail itself.
    std::string out(text.size(), '#');
    core::xteaEncipher(text.data(), &out[0], static_cast<int>(text.size()), key);
    EXPECT_EQ(out.substr(16), "###");
    EXPECT_NE(out.substr(0, 16), text.substr(0, 16));
    std::string back(text.size(), '#');
    core::xteaDecipher(out.data(), &back[0], static_cast<int>(text.size()), key);
    EXPECT_EQ(back.substr(0, 16), text.substr(0, 16));
    EXPECT_EQ(back.substr(16), "###");
}
