#include "callback/dial_screen.h"

#include <string_view>

#include "records/text_utils.h"

namespace callback {

namespace {

static_assert(sizeof kDialSubtitle - 1 == 22, "the title's subtitle fills its 22 columns");

// Code page 437's frame and shade characters.
constexpr std::uint8_t kShadeMedium = 0xB1, kShadeLight = 0xB0;
constexpr std::uint8_t kSingleBar = 0xB3, kDoubleBar = 0xCD;
constexpr std::uint8_t kTopLeft = 0xD5, kTopRight = 0xB8, kBottomLeft = 0xD4, kBottomRight = 0xBE;
constexpr std::uint8_t kTeeLeft = 0xB5, kTeeRight = 0xC6;

// Attributes: high nibble background, low nibble foreground.
constexpr std::uint8_t kBackdrop = 0x17, kTitleFrame = 0x19, kShadow = 0x09;
constexpr std::uint8_t kBoxFrame = 0x47, kBoxWords = 0x4E;
constexpr std::uint8_t kLegendFrame = 0x78, kLegendMarks = 0x70, kLegendKey = 0x74,
                       kLegendWords = 0x71;

class Page {
public:
    Page() {
        for (std::size_t i = 0; i < kDialScreenBytes; i += 2) {
            cells_[i] = kShadeMedium;
            cells_[i + 1] = kBackdrop;
        }
    }
    void put(int column, int row, std::uint8_t ch, std::uint8_t attr) {
        const auto at = static_cast<std::size_t>(((row - 1) * 80 + (column - 1)) * 2);
        cells_[at] = ch;
        cells_[at + 1] = attr;
    }
    void text(int column, int row, std::string_view text, std::uint8_t attr) {
        for (const char c : text) put(column++, row, static_cast<std::uint8_t>(c), attr);
    }
    void fill(int column, int last_column, int row, std::uint8_t ch, std::uint8_t attr) {
        for (int c = column; c <= last_column; ++c) put(c, row, ch, attr);
    }
    // A frame row: its corner, the bar between and the other corner.
    void frame_row(int first, int last, int row, std::uint8_t left, std::uint8_t bar,
                   std::uint8_t right, std::uint8_t attr) {
        put(first, row, left, attr);
        fill(first + 1, last - 1, row, bar, attr);
        put(last, row, right, attr);
    }
    // A key of the legend: "[" "KEY" "]=" in their colours, then the description.
    int legend(int column, int row, std::string_view key, std::string_view description) {
        put(column++, row, '[', kLegendMarks);
        text(column, row, key, kLegendKey);
        column += static_cast<int>(key.size());
        text(column, row, "]=", kLegendMarks);
        column += 2;
        text(column, row, description, kLegendWords);
        return column + static_cast<int>(description.size());
    }
    const std::array<std::uint8_t, kDialScreenBytes>& cells() const { return cells_; }

private:
    std::array<std::uint8_t, kDialScreenBytes> cells_{};
};

void title_box(Page& p) {
    p.frame_row(4, 76, 2, kTopLeft, kDoubleBar, kTopRight, kTitleFrame);
    p.put(4, 3, kSingleBar, kTitleFrame);
    p.put(76, 3, kSingleBar, kTitleFrame);
    p.put(5, 3, ' ', kBackdrop);
    p.fill(6, 7, 3, ' ', 0x1E);
    p.text(8, 3, "Quorix", 0x1B);
    p.put(14, 3, ' ', 0x1E);
    p.text(15, 3, "v1.0a1 \"Wide BETA\" - ", 0x1F);
    p.text(36, 3, kDialSubtitle, 0x1E);
    p.put(58, 3, ' ', 0x1E);
    p.text(59, 3, "for KIV v2.6c1", 0x1E);
    p.fill(73, 75, 3, ' ', 0x1E);
    p.frame_row(4, 76, 4, kBottomLeft, kDoubleBar, kBottomRight, kTitleFrame);
    p.put(77, 3, kShadeLight, kShadow);
    p.put(77, 4, kShadeLight, kShadow);
    p.fill(5, 77, 5, kShadeLight, kShadow);
}

// A box of one inner row at rows top..top+2, columns 6..74, with its name in the top frame.
// The blank after the name is in the name's colour when words_blank is set.
void named_box(Page& p, int top, std::string_view name, bool words_blank) {
    p.put(6, top, kTopLeft, kBoxFrame);
    p.put(7, top, kDoubleBar, kBoxFrame);
    p.put(8, top, kTeeLeft, kBoxFrame);
    p.put(9, top, ' ', kBoxFrame);
    p.text(10, top, name, kBoxWords);
    const int after = 10 + static_cast<int>(name.size());
    p.put(after, top, ' ', words_blank ? kBoxWords : kBoxFrame);
    p.put(after + 1, top, kTeeRight, kBoxFrame);
    p.fill(after + 2, 73, top, kDoubleBar, kBoxFrame);
    p.put(74, top, kTopRight, kBoxFrame);
    p.put(6, top + 1, kSingleBar, kBoxFrame);
    p.fill(7, 73, top + 1, ' ', kBoxFrame);
    p.put(74, top + 1, kSingleBar, kBoxFrame);
    p.frame_row(6, 74, top + 2, kBottomLeft, kDoubleBar, kBottomRight, kBoxFrame);
    p.put(75, top + 1, kShadeLight, kShadow);
    p.put(75, top + 2, kShadeLight, kShadow);
    p.fill(7, 75, top + 3, kShadeLight, kShadow);
}

// The blanks between two keys of the legend (columns first to first+3): the first in the
// marks' colour, two in the frame's, the last as given.
void legend_gap(Page& p, int first, int row, std::uint8_t last_attr) {
    p.put(first, row, ' ', kLegendMarks);
    p.fill(first + 1, first + 2, row, ' ', kLegendFrame);
    p.put(first + 3, row, ' ', last_attr);
}

void legend_box(Page& p) {
    p.frame_row(6, 75, 18, kTopLeft, kDoubleBar, kTopRight, kLegendFrame);
    for (const int row : {19, 20}) {
        p.put(6, row, kSingleBar, kLegendFrame);
        p.put(75, row, kSingleBar, kLegendFrame);
    }
    p.legend(7, 19, "F1", "Recycle Modem");
    legend_gap(p, 25, 19, kLegendKey);
    p.legend(29, 19, "F2", "More Time");
    legend_gap(p, 43, 19, kLegendMarks);
    p.legend(47, 19, "F7", "Subtract 1 Dial Attempt");

    p.legend(7, 20, "ESC", "Abort Quorix");
    legend_gap(p, 25, 20, kLegendKey);
    p.legend(29, 20, "F3", "Less Time");
    legend_gap(p, 43, 20, kLegendMarks);
    p.legend(47, 20, "F8", "Add 1 Dial Attempt");
    p.fill(70, 71, 20, ' ', kLegendKey);
    p.fill(72, 74, 20, ' ', kLegendMarks);
    p.frame_row(6, 75, 21, kBottomLeft, kDoubleBar, kBottomRight, kLegendFrame);
}

void banner_row(Page& p) {
    p.text(1, 25, records::center_text(kDialBanner, ' ', 80), 0x70);
    p.put(1, 25, ' ', 0x7F);
}

std::array<std::uint8_t, kDialScreenBytes> build() {
    Page p;
    title_box(p);
    named_box(p, 7, "Current Activity", false);
    named_box(p, 12, "Modem Feedback", true);
    legend_box(p);
    banner_row(p);
    return p.cells();
}

}  // namespace

const std::array<std::uint8_t, kDialScreenBytes>& dial_screen() {
    static const std::array<std::uint8_t, kDialScreenBytes> image = build();
    return image;
}

}  // namespace callback
