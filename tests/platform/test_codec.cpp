/*
 * Checks that toQ and fromQ carry byte strings, valid UTF-8 or not, to a QString and back without
 * loss.
 */
#include <gtest/gtest.h>
#include "platform/codec.h"

TEST(Codec, RoundTripsEveryByteStringAndCountsItsUnits) {
    const std::string cases[] = {
        "", "plain", "caf\xC3\xA9", "\xF0\x9F\x98\x80 emoji", "bad \xFF\xFE bytes", "\xC3", "\xE2\x82",
        "\xED\xA0\x80 surrogate bytes", "\xC0\xAF overlong", std::string("nul\0inside", 10),
        "\xF4\x90\x80\x80 past U+10FFFF", "\xF0\x9F\x98 cut short",
    };
    for (const auto& s : cases) {
        EXPECT_EQ(fromQ(toQ(s)), s) << s;
        EXPECT_EQ(utf16Length(s), toQ(s).size()) << s;
    }
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    EXPECT_EQ(fromQ(toQ(all)), all);
}

TEST(Codec, ValidUtf8ShowsAsItsCharacters) {
    EXPECT_EQ(toQ("caf\xC3\xA9"), QString::fromUtf8("caf\xC3\xA9"));
    // A byte outside valid UTF-8 becomes a single lone low surrogate, 0xDC00 plus the byte: 0xDC00
    // + 0xFF = 0xDCFF.
    EXPECT_EQ(toQ("a\xFF").at(1).unicode(), 0xDCFF);
}
