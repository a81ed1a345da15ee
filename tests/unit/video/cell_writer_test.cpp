// The cell writer: cells, texts and whole images at a segment and offset, never past the
// visible page.
#include "pc/video/cell_writer.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/memory/memory.h"
#include "pc/settings/settings.h"
#include "pc/video/video.h"
#include "tests/support/text_screen.h"

namespace {

using namespace pc;
using testing_support::boot_headless;

TEST(CellWriter, OffsetsCountCellsRowByRowFromTheTopLeft) {
    EXPECT_EQ(video::cell_offset(1, 1), 0);
    EXPECT_EQ(video::cell_offset(2, 1), 2);
    EXPECT_EQ(video::cell_offset(1, 2), 160);
    EXPECT_EQ(video::cell_offset(80, 25), 3998);
}

TEST(CellWriter, TextWrapsIntoTheNextRowAndStopsAtTheEndOfThePage) {
    boot_headless();
    video::put_text(kColorSegment, video::cell_offset(79, 1), "ABC", 0x1F);
    EXPECT_EQ(video::cell_char(79, 1), 'A');
    EXPECT_EQ(video::cell_char(80, 1), 'B');
    EXPECT_EQ(video::cell_char(1, 2), 'C');
    EXPECT_EQ(video::cell_attr(1, 2), 0x1F);

    const std::uint8_t past = peek(kColorSegment, video::kPageBytes);
    video::put_text(kColorSegment, video::cell_offset(79, 25), "XYZ", 0x30);
    EXPECT_EQ(video::cell_char(80, 25), 'Y');
    EXPECT_EQ(peek(kColorSegment, video::kPageBytes), past) << "nothing past row 25";
    EXPECT_NE(past, 'Z');
}

TEST(CellWriter, AnImageFillsThePageOnTheAdapterItIsWrittenTo) {
    boot_headless(VideoKind::mono);
    std::vector<std::uint8_t> image(video::kPageBytes);
    for (std::size_t i = 0; i < image.size(); i += 2) {
        image[i] = static_cast<std::uint8_t>('a' + (i / 2) % 26);
        image[i + 1] = 0x17;
    }
    video::put_image(kMonoSegment, 0, image);
    EXPECT_EQ(video::cell_char(1, 1), 'a') << "the monochrome page is the visible one";
    EXPECT_EQ(video::cell_char(80, 25), static_cast<std::uint8_t>('a' + 1999 % 26));
    EXPECT_EQ(video::cell_attr(40, 12), 0x17);
    EXPECT_EQ(peek(kColorSegment, 0), ' ') << "the colour adapter's memory is untouched";

    video::fill_cells(kMonoSegment, video::cell_offset(5, 3), 3, 0xB1, 0x70);
    EXPECT_EQ(video::cell_char(4, 3), static_cast<std::uint8_t>('a' + (2 * 80 + 3) % 26));
    EXPECT_EQ(video::cell_char(5, 3), 0xB1);
    EXPECT_EQ(video::cell_char(7, 3), 0xB1);
    EXPECT_EQ(video::cell_attr(7, 3), 0x70);
    EXPECT_NE(video::cell_char(8, 3), 0xB1);
}

}  // namespace
