// The field entry: every key of the field by its exact code, insert and overwrite, the
// cursor kinds on colour and monochrome adapters, the error tone.
#include "editor/field_entry.h"

#include <gtest/gtest.h>

#include "editor/cursor_kind.h"
#include "pc/bios/bios.h"
#include "pc/clock/clock.h"
#include "pc/crt/crt.h"
#include "pc/devices/devices.h"
#include "pc/memory/memory.h"
#include "pc/settings/settings.h"
#include "pc/video/video.h"
#include "tests/support/text_screen.h"
#include "tests/unit/editor/editor_rig.h"

namespace {

using namespace pc::bios;
using editor::CursorKind;
using editor_test::CursorLines;
using editor_test::keys;
using editor_test::KeyScript;
using testing_support::row_text;

constexpr int kFieldRow = 10;
constexpr std::string_view kPrompt = "Name? : ";
constexpr int kFieldColumn = 9;  // right after the prompt
constexpr std::uint16_t kCtrlH = 0x2308;
constexpr std::uint16_t kCtrlM = 0x320D;

class FieldEntry : public ::testing::Test {
protected:
    void SetUp() override { power_up(pc::VideoKind::color); }
    void TearDown() override {
        if (script_) pc::detach_device(&*script_);
    }

    void power_up(pc::VideoKind video) {
        testing_support::boot_full_window(video);
        clear_keys();
        pc::crt::set_text_attr(0x07);
        pc::crt::clrscr();
        editor::start_field_entry();
    }

    // One edit_field at row 10 with the keys; the beeps it made are in beeps_.
    std::string edit(std::vector<std::uint16_t> codes, std::string_view initial,
                     std::uint8_t width = 8) {
        if (script_) pc::detach_device(&*script_);
        const std::size_t count = codes.size();
        script_.emplace(std::move(codes));
        pc::attach_device(&*script_);
        pc::crt::gotoxy(1, kFieldRow);
        const unsigned bells = pc::video::bell_count();
        const std::string result = editor::edit_field(width, kPrompt, 0x0F, initial);
        beeps_ = pc::video::bell_count() - bells;
        EXPECT_EQ(script_->shapes().size(), count) << "the field ended before its last key";
        EXPECT_FALSE(key_available()) << "a key left over";
        return result;
    }

    std::optional<KeyScript> script_;
    unsigned beeps_ = 0;
};

TEST_F(FieldEntry, KeysOfTheField) {
    struct Case {
        const char* what;
        std::string initial;
        std::uint8_t width;
        std::vector<std::uint16_t> codes;
        std::string result;
        unsigned beeps;
    };
    const std::string esc(editor::kEscapeText);
    const Case cases[] = {
        {"Enter on an untouched field", "ABC", 8, keys({kKeyEnter}), "ABC", 0},
        {"a full field in overwrite: the cursor stands at 9", "ABCDEFGH", 8, keys({"Z", kKeyEnter}),
         "ABCDEFGH", 1},
        {"overwrite up to the width, then a beep", "ABCDEFG", 8, keys({"HI", kKeyEnter}),
         "ABCDEFGH", 1},
        {"Home, X in overwrite", "ABC", 8, keys({kKeyHome, "X", kKeyEnter}), "XBC", 0},
        {"Home, X in insert", "AB", 8, keys({kKeyInsert, kKeyHome, "X", kKeyEnter}), "XAB", 0},
        {"insert into a full field beeps", "ABCDEFGH", 8,
         keys({kKeyInsert, kKeyHome, "X", kKeyEnter}), "ABCDEFGH", 1},
        {"Backspace at position 1 beeps", "ABC", 8, keys({kKeyHome, kKeyBackspace, kKeyEnter}),
         "ABC", 1},
        {"Backspace after the last character", "ABC", 8, keys({kKeyBackspace, kKeyEnter}), "AB", 0},
        {"Backspace in the middle", "ABC", 8, keys({kKeyLeft, kKeyBackspace, kKeyEnter}), "AC", 0},
        {"Delete at the cursor", "ABC", 8, keys({kKeyHome, kKeyDelete, kKeyEnter}), "BC", 0},
        {"Delete at the end changes nothing", "ABC", 8, keys({kKeyDelete, kKeyEnter}), "ABC", 0},
        {"Delete on an empty field", "", 8, keys({kKeyDelete, "Q", kKeyEnter}), "Q", 0},
        {"Left stops at 1, Right at the end", "AB", 8,
         keys({kKeyLeft, kKeyLeft, kKeyLeft, "x", kKeyRight, kKeyRight, "y", kKeyEnter}), "xBy", 0},
        {"End after Home", "ABC", 8, keys({kKeyHome, kKeyEnd, "D", kKeyEnter}), "ABCD", 0},
        {"ESC gives the text ESC whatever was typed", "ABC", 8, keys({"xyz", kKeyEscape}), esc, 0},
        {"Tab beeps", "ABC", 8, keys({kKeyTab, kKeyEnter}), "ABC", 1},
        {"Ctrl-H and Ctrl-M are not Backspace and Enter", "ABC", 8,
         keys({kCtrlH, kCtrlM, kKeyEnter}), "ABC", 2},
        {"function keys and Shift-Tab beep", "ABC", 8,
         keys({kKeyF1, key_f(10), kKeyShiftTab, kKeyUp, kKeyEnter}), "ABC", 4},
        {"a key from the keypad with Alt: character 82h, scan code 0", "", 8,
         keys({0x0082, kKeyEnter}), "\x82", 0},
        {"an initial text longer than the width is kept and can be shortened", "ABCDEFGHIJ", 8,
         keys({"K", kKeyBackspace, kKeyHome, "x", kKeyEnter}), "xBCDEFGHI", 1},
    };
    for (const Case& c : cases) {
        power_up(pc::VideoKind::color);
        EXPECT_EQ(edit(c.codes, c.initial, c.width), c.result) << c.what;
        EXPECT_EQ(beeps_, c.beeps) << c.what;
    }
}

TEST_F(FieldEntry, FieldIsABarAfterThePromptAndTheLineEndsAfterIt) {
    EXPECT_EQ(edit(keys({kKeyEnter}), "ABC"), "ABC");
    EXPECT_EQ(row_text(kFieldRow, 1, 17), "Name? : ABC      ");
    for (int column = 1; column < kFieldColumn; ++column)
        EXPECT_EQ(pc::video::cell_attr(column, kFieldRow), 0x07) << column;
    for (int column = kFieldColumn; column < kFieldColumn + 8; ++column)
        EXPECT_EQ(pc::video::cell_attr(column, kFieldRow), 0x0F) << column;
    EXPECT_EQ(pc::video::cell_attr(kFieldColumn + 8, kFieldRow), 0x07);
    EXPECT_EQ(pc::crt::text_attr(), 0x07);
    EXPECT_EQ(cursor_row(), kFieldRow + 1);
    EXPECT_EQ(cursor_column(), 1);
}

TEST_F(FieldEntry, BackspaceAndDeleteWipeTheOldLastCharacter) {
    EXPECT_EQ(edit(keys({kKeyBackspace, kKeyHome, kKeyDelete, kKeyEnter}), "ABCD"), "BC");
    EXPECT_EQ(row_text(kFieldRow, kFieldColumn, kFieldColumn + 4), "BC   ");
}

TEST_F(FieldEntry, EscLeavesTheFieldBlank) {
    EXPECT_EQ(edit(keys({"xyz", kKeyEscape}), "ABC"), editor::kEscapeText);
    EXPECT_EQ(row_text(kFieldRow, 1, kFieldColumn + 8), "Name? :          ");
    EXPECT_EQ(pc::video::cell_attr(kFieldColumn, kFieldRow), 0x0F);
}

TEST_F(FieldEntry, LongTextStaysInItsRowAtTheBottomOfTheScreen) {
    // 75 characters after a prompt of 8: the row shows the 72 that fit, nothing scrolls.
    const std::string text(75, 'M');
    pc::crt::gotoxy(1, 24);
    pc::crt::write("row 24");
    script_.emplace(keys({kKeyBackspace, kKeyEnter}));
    pc::attach_device(&*script_);
    pc::crt::gotoxy(1, 25);
    EXPECT_EQ(editor::edit_field(60, kPrompt, 0x0F, text), std::string(74, 'M'));
    // The line end after the field scrolls once, as any line ended in row 25 does.
    EXPECT_EQ(row_text(23, 1, 6), "row 24");
    EXPECT_EQ(row_text(24, 1, 80), std::string(kPrompt) + std::string(72, 'M'));
}

// The shape the field showed while it waited for each key.
TEST_F(FieldEntry, InsertTurnsTheUnderlineIntoABlockAndStaysOnForTheNextField) {
    struct Case {
        pc::VideoKind video;
        CursorLines underline;
        CursorLines block;
    };
    const Case cases[] = {
        {pc::VideoKind::color, {6, 7}, {2, 7}},
        {pc::VideoKind::mono, {11, 12}, {2, 12}},
    };
    for (const Case& c : cases) {
        power_up(c.video);
        EXPECT_FALSE(editor::insert_mode());
        EXPECT_EQ(edit(keys({kKeyInsert, kKeyEnter}), "AB"), "AB");
        ASSERT_EQ(script_->shapes().size(), 2u);
        EXPECT_EQ(script_->shapes()[0], c.underline);
        EXPECT_EQ(script_->shapes()[1], c.block);
        EXPECT_TRUE(editor::insert_mode());
        // The cursor keeps the shape last set after the field.
        EXPECT_EQ((CursorLines{cursor_start_line(), cursor_end_line()}), c.block);

        EXPECT_EQ(edit(keys({kKeyHome, "X", kKeyInsert, kKeyEnter}), "AB"), "XAB");
        ASSERT_EQ(script_->shapes().size(), 4u);
        EXPECT_EQ(script_->shapes()[0], c.block);
        EXPECT_EQ(script_->shapes()[3], c.underline);
    }
}

TEST_F(FieldEntry, ErrorBeepIs15MillisecondsOfToneThenSilence) {
    const unsigned bells = pc::video::bell_count();
    const pc::Micros start = pc::now_us();
    editor::error_beep();
    EXPECT_EQ(pc::now_us() - start, 15'000);
    EXPECT_EQ(pc::video::bell_count(), bells + 1);
    editor::error_beep();  // a tone still on would not sound again
    EXPECT_EQ(pc::video::bell_count(), bells + 2);
}

TEST(CursorKind, KindsSetTheLinesOfTheAdapter) {
    struct Case {
        CursorKind kind;
        CursorLines color;
        CursorLines mono;
    };
    const Case cases[] = {
        {CursorKind::off, {32, 0}, {32, 0}},
        {CursorKind::thin, {6, 6}, {12, 12}},
        {CursorKind::underline, {6, 7}, {11, 12}},
        {CursorKind::block, {2, 7}, {2, 12}},
    };
    for (const pc::VideoKind video : {pc::VideoKind::color, pc::VideoKind::mono}) {
        testing_support::boot_headless(video);
        for (const Case& c : cases) {
            editor::set_cursor_kind(c.kind);
            const CursorLines want = video == pc::VideoKind::mono ? c.mono : c.color;
            EXPECT_EQ((CursorLines{cursor_start_line(), cursor_end_line()}), want)
                << static_cast<int>(c.kind);
            EXPECT_EQ(editor::current_cursor_kind(), c.kind) << static_cast<int>(c.kind);
        }
    }
}

TEST(CursorKind, CurrentKindClassifiesTheLinesInTheBiosDataArea) {
    struct Case {
        std::uint8_t start;
        std::uint8_t end;
        CursorKind kind;
    };
    const Case cases[] = {
        {6, 7, CursorKind::underline},
        {11, 12, CursorKind::underline},
        {2, 7, CursorKind::block},
        {0, 13, CursorKind::block},
        {6, 6, CursorKind::thin},
        {0, 0, CursorKind::thin},
        {32, 0, CursorKind::off},
        {7, 6, CursorKind::off},
        // end - start as a signed byte: 200 - 0 is -56.
        {0, 200, CursorKind::off},
        {200, 0, CursorKind::block},
    };
    testing_support::boot_headless();
    for (const Case& c : cases) {
        pc::poke(pc::kBiosDataSegment, pc::kBdaCursorStart, c.start);
        pc::poke(pc::kBiosDataSegment, pc::kBdaCursorEnd, c.end);
        EXPECT_EQ(editor::current_cursor_kind(), c.kind) << int{c.start} << "-" << int{c.end};
    }
}

}  // namespace
