// Code page 437 as Unicode.
#include <gtest/gtest.h>
#include <iconv.h>

#include <clocale>
#include <cwchar>
#include <string>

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

// On a terminal without Unicode every glyph has a printable ASCII stand-in, ASCII its own.
TEST(Cp437, EveryGlyphHasAnAsciiStandIn) {
    for (int byte = 0; byte < 256; ++byte) {
        const char c = cp437_to_ascii(static_cast<std::uint8_t>(byte));
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << std::hex << byte;
        if (byte >= 0x20 && byte < 0x7F) {
            EXPECT_EQ(c, byte);
        }
    }
    struct Case {
        std::uint8_t byte;
        char ascii;
    };
    const Case cases[] = {{0x00, ' '}, {0x1B, '<'}, {0x7F, '^'}, {0x80, 'C'}, {0x82, 'e'},
                          {0x9A, 'U'}, {0xA4, 'n'}, {0xB2, '#'}, {0xB3, '|'}, {0xC4, '-'},
                          {0xC9, '+'}, {0xCD, '='}, {0xDB, '#'}, {0xE1, 'B'}, {0xF1, '+'},
                          {0xFD, '2'}, {0xFF, ' '}};
    for (const Case& c : cases)
        EXPECT_EQ(cp437_to_ascii(c.byte), c.ascii) << std::hex << int{c.byte};
}

// The boxes and blocks have a line drawing, double lines the single one; nothing else has.
TEST(Cp437, BoxesAndBlocksHaveTheirLineDrawing) {
    struct Case {
        std::uint8_t byte;
        char letter;
    };
    const Case cases[] = {{0xDA, 'l'}, {0xBF, 'k'}, {0xC0, 'm'}, {0xD9, 'j'}, {0xC4, 'q'},
                          {0xB3, 'x'}, {0xC5, 'n'}, {0xC3, 't'}, {0xB4, 'u'}, {0xC1, 'v'},
                          {0xC2, 'w'}, {0xC9, 'l'}, {0xBB, 'k'}, {0xC8, 'm'}, {0xBC, 'j'},
                          {0xCD, 'q'}, {0xBA, 'x'}, {0xCE, 'n'}, {0xD5, 'l'}, {0xB8, 'k'},
                          {0xB5, 'u'}, {0xC6, 't'}, {0xB0, 'h'}, {0xB1, 'a'}, {0xB2, 'a'},
                          {0xDB, '0'}, {0xDC, '0'}, {0xDF, '0'}, {0xFE, '0'}};
    for (const Case& c : cases)
        EXPECT_EQ(cp437_line_drawing(c.byte), c.letter) << std::hex << int{c.byte};
    for (int byte = 0; byte < 256; ++byte) {
        const char letter = cp437_line_drawing(static_cast<std::uint8_t>(byte));
        const bool box_or_block = (byte >= 0xB0 && byte <= 0xDF) || byte == 0xFE;
        EXPECT_EQ(letter != '\0', box_or_block) << std::hex << byte;
        if (letter != '\0') {
            EXPECT_NE(std::string("jklmnqtuvwxha0").find(letter), std::string::npos);
        }
    }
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
