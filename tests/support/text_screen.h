// The machine as the tests of its screen, keyboard and text window power it up, and the
// screen's cells read back as text.
#pragma once

#include <string>

#include "pc/settings/settings.h"

namespace testing_support {

// Powers the machine up headless on the virtual clock, with the display adapter given.
void boot_headless(pc::VideoKind video = pc::VideoKind::color);

// The same, with the text window set to the whole 80x25 screen.
void boot_full_window(pc::VideoKind video = pc::VideoKind::color);

// The characters of screen row `row` from column `from` to column `to` (both counted from
// 1, both included).
std::string row_text(int row, int from, int to);

}  // namespace testing_support
