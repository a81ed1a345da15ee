#include "tests/support/text_screen.h"

#include "pc/crt/crt.h"
#include "pc/machine/machine.h"
#include "pc/video/video.h"

namespace testing_support {

void boot_headless(pc::VideoKind video) {
    pc::Settings settings;
    settings.virtual_clock = true;
    settings.video = video;
    pc::boot(settings);
}

void boot_full_window(pc::VideoKind video) {
    boot_headless(video);
    pc::crt::window(1, 1, 80, 25);
}

std::string row_text(int row, int from, int to) {
    std::string text;
    for (int column = from; column <= to; ++column)
        text += static_cast<char>(pc::video::cell_char(column, row));
    return text;
}

}  // namespace testing_support
