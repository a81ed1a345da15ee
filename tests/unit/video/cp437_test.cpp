// Code page 437 as Unicode.
#include <gtest/gtest.h>
#include <iconv.h>

#include <clocale>
#include <cwchar>

#include "pc/video/video.h"

namespace {

using namespace pc::video;

// The C library's own CP437 table covers the printable range; the control-code glyphs
// are the text adapter's and appear in no converter.
TEST(Cp437, PrintableBytesAgreeWithTheSystemConverter) {
    iconv_t cd = iconv_open("UTF-32LE", "CP437");
    if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no CP437 converter on this system";
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
        if (byte == 0x7F) continue;
        char in = static_cast<char>(byte);
        char32_t out = 0;
        char* in_ptr = &in;
        char* out_ptr = reinterpret_cast<char*>(&out);
        std::size_t in_left = 1, out_left = sizeof out;
        ASSERT_NE(iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left), static_cast<std::size_t>(-1));
        EXPECT_EQ(cp437_to_unicode(static_cast<std::uint8_t>(byte)), out) << std::hex << byte;
    }
    iconv_close(cd);
}

TEST(Cp437, ControlCodesShowTheAdaptersGlyphs) {
    struct Case {
        std::uint8_t byte;
        char32_t glyph;
    };
    const Case cases[] = {{0x00, U' '},      {0x01, U'\u263A'}, {0x07, U'\u2022'},
                          {0x08, U'\u25D8'}, {0x0A, U'\u25D9'}, {0x0D, U'\u266A'},
                          {0x1B, U'\u2190'}, {0x1F, U'\u25BC'}, {0x7F, U'\u2302'}};
    for (const Case& c : cases) EXPECT_EQ(cp437_to_unicode(c.byte), c.glyph) << int{c.byte};
}

TEST(Cp437, EveryGlyphIsOneColumnWide) {
    // The renderer puts one glyph in each terminal cell.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_EQ(wcwidth(static_cast<wchar_t>(cp437_to_unicode(static_cast<std::uint8_t>(byte)))),
                  1)
            << std::hex << byte;
    std::setlocale(LC_CTYPE, "C");
}

TEST(Cp437, Utf8EncodingOfOneTwoAndThreeBytes) {
    EXPECT_EQ(cp437_to_utf8('A'), "A");
    EXPECT_EQ(cp437_to_utf8(0x00), " ");
    EXPECT_EQ(cp437_to_utf8(0x82), "\u00E9");
    EXPECT_EQ(cp437_to_utf8(0xC4), "\u2500");
    EXPECT_EQ(cp437_to_utf8(0xFF), "\u00A0");
}

TEST(Cp437, UnicodeMapsBackToItsByte) {
    for (int byte = 1; byte < 256; ++byte) {
        const auto back = unicode_to_cp437(cp437_to_unicode(static_cast<std::uint8_t>(byte)));
        ASSERT_TRUE(back.has_value()) << byte;
        EXPECT_EQ(*back, byte);
    }
    EXPECT_EQ(unicode_to_cp437(U' '), 0x20);
    EXPECT_FALSE(unicode_to_cp437(U'\u20AC').has_value());  // the euro sign is not in it
}

}  // namespace
