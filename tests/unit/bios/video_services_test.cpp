// The BIOS video services: cursor shape and position in the BIOS data area, video mode.
#include <gtest/gtest.h>

#include "pc/bios/bios.h"
#include "pc/memory/memory.h"
#include "pc/settings/settings.h"
#include "tests/support/text_screen.h"

namespace {

using namespace pc::bios;

class VideoServices : public ::testing::Test {
protected:
    void SetUp() override { testing_support::boot_headless(pc::VideoKind::color); }
};

TEST_F(VideoServices, CursorShapeIsKeptInTheDataAreaAndDecidesVisibility) {
    struct Case {
        std::uint8_t start, end;
        bool visible;
    };
    const Case cases[] = {
        {6, 7, true},      // normal underline
        {2, 7, true},      // block
        {6, 6, true},      // thin line
        {11, 12, true},    // monochrome underline
        {14, 0, false},    // start after end
        {7, 6, false},     // start just after end
        {32, 0, false},    // bit 5 of the start line
        {0x26, 7, false},  // bit 5 with lines that would show
    };
    for (const Case& c : cases) {
        set_cursor_shape(c.start, c.end);
        EXPECT_EQ(pc::peek(pc::kBiosDataSegment, 0x61), c.start);
        EXPECT_EQ(pc::peek(pc::kBiosDataSegment, 0x60), c.end);
        EXPECT_EQ(cursor_start_line(), c.start);
        EXPECT_EQ(cursor_end_line(), c.end);
        EXPECT_EQ(cursor_visible(), c.visible) << int{c.start} << "-" << int{c.end};
    }
}

TEST_F(VideoServices, PowerUpLeavesTheNormalCursorAtTheTopLeft) {
    EXPECT_EQ(cursor_start_line(), 6);
    EXPECT_EQ(cursor_end_line(), 7);
    EXPECT_EQ(cursor_column(), 1);
    EXPECT_EQ(cursor_row(), 1);
}

TEST_F(VideoServices, CursorPositionIsZeroBasedInTheDataArea) {
    set_cursor_position(80, 25);
    EXPECT_EQ(pc::peek(pc::kBiosDataSegment, 0x50), 79);
    EXPECT_EQ(pc::peek(pc::kBiosDataSegment, 0x51), 24);
    EXPECT_EQ(cursor_column(), 80);
    EXPECT_EQ(cursor_row(), 25);
}

TEST_F(VideoServices, VideoModeFollowsTheAdapter) {
    EXPECT_EQ(video_mode(), 3);
    EXPECT_EQ(pc::text_segment(), pc::kColorSegment);
    testing_support::boot_headless(pc::VideoKind::mono);
    EXPECT_EQ(video_mode(), 7);
    EXPECT_EQ(pc::text_segment(), pc::kMonoSegment);
}

}  // namespace
