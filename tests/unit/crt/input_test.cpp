// The CRT keyboard and line input, and the speaker.
#include <gtest/gtest.h>

#include "pc/bios/bios.h"
#include "pc/crt/crt.h"
#include "pc/video/video.h"
#include "tests/support/text_screen.h"

namespace {

using namespace pc;
using testing_support::row_text;

class CrtInput : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::boot_full_window();
        crt::clrscr();
    }
    static void type(std::string_view text) {
        for (const char ch : text)
            bios::push_key(bios::key_code_for_char(static_cast<std::uint8_t>(ch)));
    }
};

TEST_F(CrtInput, ExtendedKeysReadAsZeroThenTheirScanCode) {
    bios::push_key(bios::kKeyF1);
    bios::push_key(0x1E61);  // a
    bios::push_key(bios::kKeyUp);
    bios::push_key(bios::kKeyEscape);
    const std::uint8_t expected[] = {0, 0x3B, 'a', 0, 0x48, 27};
    for (const std::uint8_t byte : expected) {
        EXPECT_TRUE(crt::key_pressed());
        EXPECT_EQ(crt::read_key(), byte);
    }
    EXPECT_FALSE(crt::key_pressed());
}

TEST_F(CrtInput, ReadLineEchoesAndHonoursBackspace) {
    crt::write("? ");
    type("ab");
    bios::push_key(bios::kKeyBackspace);
    type("c");
    bios::push_key(bios::kKeyF1);   // no character: passed over, scan code too
    bios::push_key(bios::kKeyTab);  // a control key: passed over
    type("d\r");
    EXPECT_EQ(crt::read_line(), "acd");
    EXPECT_EQ(row_text(1, 1, 6), "? acd ");
    EXPECT_EQ(crt::wherex(), 1);  // Enter ended the line
    EXPECT_EQ(crt::wherey(), 2);
}

TEST_F(CrtInput, ReadLineTakesAtMostMaxLength) {
    type("abcd\r");
    EXPECT_EQ(crt::read_line(3), "abc");
    EXPECT_EQ(row_text(1, 1, 4), "abc ");
}

TEST_F(CrtInput, BackspaceOnAnEmptyLineDoesNothing) {
    crt::write("> ");
    bios::push_key(bios::kKeyBackspace);
    bios::push_key(bios::kKeyBackspace);
    type("x\r");
    EXPECT_EQ(crt::read_line(), "x");
    EXPECT_EQ(row_text(1, 1, 3), "> x");
}

TEST_F(CrtInput, ReadLineInTheBottomRowScrolls) {
    crt::gotoxy(1, 25);
    crt::write("N: ");
    type("12\r");
    EXPECT_EQ(crt::read_line(), "12");
    EXPECT_EQ(row_text(24, 1, 5), "N: 12");
    EXPECT_EQ(crt::wherey(), 25);
}

TEST_F(CrtInput, ToneSoundsOnceUntilItIsSwitchedOff) {
    const unsigned bells = video::bell_count();
    crt::sound(450);
    crt::sound(450);
    EXPECT_EQ(video::bell_count(), bells + 1);
    crt::no_sound();
    crt::sound(800);
    EXPECT_EQ(video::bell_count(), bells + 2);
}

}  // namespace
