// The dial screen's 4000 bytes against the table of its cells, written out by hand.
#include "callback/dial_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::uint8_t ch(int column, int row) {
    return callback::dial_screen()[static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2)];
}
std::uint8_t attr(int column, int row) {
    return callback::dial_screen()[static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2 + 1)];
}
std::string row_text(int row, int from, int to) {
    std::string s;
    for (int c = from; c <= to; ++c) s += static_cast<char>(ch(c, row));
    return s;
}

TEST(DialScreen, CellsAsTheTableGivesThem) {
    const struct {
        int column, row;
        std::uint8_t ch, attr;
    } cells[] = {
        // The backdrop, and cells just outside each part.
        {1, 1, 0xB1, 0x17},
        {80, 1, 0xB1, 0x17},
        {77, 2, 0xB1, 0x17},
        {4, 5, 0xB1, 0x17},
        {78, 5, 0xB1, 0x17},
        {75, 7, 0xB1, 0x17},
        {6, 10, 0xB1, 0x17},
        {76, 10, 0xB1, 0x17},
        {76, 18, 0xB1, 0x17},
        {1, 23, 0xB1, 0x17},
        {80, 24, 0xB1, 0x17},
        {5, 18, 0xB1, 0x17},
        // The title box.
        {4, 2, 0xD5, 0x19},
        {5, 2, 0xCD, 0x19},
        {75, 2, 0xCD, 0x19},
        {76, 2, 0xB8, 0x19},
        {4, 3, 0xB3, 0x19},
        {5, 3, ' ', 0x17},
        {6, 3, ' ', 0x1E},
        {7, 3, ' ', 0x1E},
        {8, 3, 'Q', 0x1B},
        {13, 3, 'x', 0x1B},
        {14, 3, ' ', 0x1E},
        {15, 3, 'v', 0x1F},
        {35, 3, ' ', 0x1F},
        {36, 3, 'C', 0x1E},
        {57, 3, 'r', 0x1E},
        {58, 3, ' ', 0x1E},
        {59, 3, 'f', 0x1E},
        {72, 3, '1', 0x1E},
        {73, 3, ' ', 0x1E},
        {75, 3, ' ', 0x1E},
        {76, 3, 0xB3, 0x19},
        {4, 4, 0xD4, 0x19},
        {40, 4, 0xCD, 0x19},
        {76, 4, 0xBE, 0x19},
        {77, 3, 0xB0, 0x09},
        {77, 4, 0xB0, 0x09},
        {5, 5, 0xB0, 0x09},
        {77, 5, 0xB0, 0x09},
        // Current Activity.
        {6, 7, 0xD5, 0x47},
        {7, 7, 0xCD, 0x47},
        {8, 7, 0xB5, 0x47},
        {9, 7, ' ', 0x47},
        {10, 7, 'C', 0x4E},
        {25, 7, 'y', 0x4E},
        {26, 7, ' ', 0x47},
        {27, 7, 0xC6, 0x47},
        {28, 7, 0xCD, 0x47},
        {73, 7, 0xCD, 0x47},
        {74, 7, 0xB8, 0x47},
        {6, 8, 0xB3, 0x47},
        {7, 8, ' ', 0x47},
        {73, 8, ' ', 0x47},
        {74, 8, 0xB3, 0x47},
        {6, 9, 0xD4, 0x47},
        {7, 9, 0xCD, 0x47},
        {74, 9, 0xBE, 0x47},
        {75, 8, 0xB0, 0x09},
        {75, 9, 0xB0, 0x09},
        {7, 10, 0xB0, 0x09},
        {75, 10, 0xB0, 0x09},
        // Modem Feedback.
        {6, 12, 0xD5, 0x47},
        {9, 12, ' ', 0x47},
        {10, 12, 'M', 0x4E},
        {23, 12, 'k', 0x4E},
        {24, 12, ' ', 0x4E},
        {25, 12, 0xC6, 0x47},
        {26, 12, 0xCD, 0x47},
        {74, 12, 0xB8, 0x47},
        {6, 13, 0xB3, 0x47},
        {74, 14, 0xBE, 0x47},
        {75, 13, 0xB0, 0x09},
        {7, 15, 0xB0, 0x09},
        {75, 15, 0xB0, 0x09},
        {6, 15, 0xB1, 0x17},
        // The key legend.
        {6, 18, 0xD5, 0x78},
        {7, 18, 0xCD, 0x78},
        {75, 18, 0xB8, 0x78},
        {6, 19, 0xB3, 0x78},
        {75, 19, 0xB3, 0x78},
        {7, 19, '[', 0x70},
        {8, 19, 'F', 0x74},
        {9, 19, '1', 0x74},
        {10, 19, ']', 0x70},
        {11, 19, '=', 0x70},
        {12, 19, 'R', 0x71},
        {19, 19, ' ', 0x71},
        {24, 19, 'm', 0x71},
        {25, 19, ' ', 0x70},
        {26, 19, ' ', 0x78},
        {27, 19, ' ', 0x78},
        {28, 19, ' ', 0x74},
        {29, 19, '[', 0x70},
        {43, 19, ' ', 0x70},
        {44, 19, ' ', 0x78},
        {45, 19, ' ', 0x78},
        {46, 19, ' ', 0x70},
        {47, 19, '[', 0x70},
        {74, 19, 't', 0x71},
        {6, 20, 0xB3, 0x78},
        {7, 20, '[', 0x70},
        {8, 20, 'E', 0x74},
        {10, 20, 'C', 0x74},
        {11, 20, ']', 0x70},
        {13, 20, 'A', 0x71},
        {25, 20, ' ', 0x70},
        {28, 20, ' ', 0x74},
        {48, 20, 'F', 0x74},
        {69, 20, 't', 0x71},
        {70, 20, ' ', 0x74},
        {71, 20, ' ', 0x74},
        {72, 20, ' ', 0x70},
        {74, 20, ' ', 0x70},
        {75, 20, 0xB3, 0x78},
        {6, 21, 0xD4, 0x78},
        {74, 21, 0xCD, 0x78},
        {75, 21, 0xBE, 0x78},
        // The banner row.
        {1, 25, ' ', 0x7F},
        {2, 25, ' ', 0x70},
        {80, 25, ' ', 0x70},
    };
    for (const auto& c : cells) {
        EXPECT_EQ(ch(c.column, c.row), c.ch) << "character at " << c.column << "," << c.row;
        EXPECT_EQ(attr(c.column, c.row), c.attr) << "attribute at " << c.column << "," << c.row;
    }
}

TEST(DialScreen, ItsTexts) {
    EXPECT_EQ(row_text(3, 8, 72), std::string("Quorix v1.0a1 \"Wide BETA\" - ") +
                                      callback::kDialSubtitle + " for KIV v2.6c1");
    EXPECT_EQ(row_text(7, 10, 25), "Current Activity");
    EXPECT_EQ(row_text(12, 10, 23), "Modem Feedback");
    EXPECT_EQ(row_text(19, 7, 74),
              "[F1]=Recycle Modem    [F2]=More Time    [F7]=Subtract 1 Dial Attempt");
    EXPECT_EQ(row_text(20, 7, 74),
              "[ESC]=Abort Quorix    [F3]=Less Time    [F8]=Add 1 Dial Attempt     ");
    const std::string banner = callback::kDialBanner;
    const int start = 1 + (80 - static_cast<int>(banner.size())) / 2;
    EXPECT_EQ(row_text(25, start, start + static_cast<int>(banner.size()) - 1), banner);
    EXPECT_EQ(attr(start, 25), 0x70);
}

}  // namespace
