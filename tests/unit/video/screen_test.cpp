// The text screen in memory: its text, the power-up state, and the final screen dump.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "pc/bios/bios.h"
#include "pc/crt/crt.h"
#include "pc/devices/devices.h"
#include "pc/machine/machine.h"
#include "pc/settings/settings.h"
#include "pc/video/video.h"
#include "tests/support/text_screen.h"

namespace {

using namespace pc;

Settings headless() {
    Settings settings;
    settings.virtual_clock = true;
    return settings;
}

TEST(Screen, PowerUpBlanksTheScreenAndEmptiesTheKeyboard) {
    testing_support::boot_headless();
    crt::write("junk");
    bios::push_key(bios::kKeyEnter);
    testing_support::boot_headless();
    for (int row = 1; row <= video::kRows; ++row)
        for (int column = 1; column <= video::kColumns; ++column) {
            ASSERT_EQ(video::cell_char(column, row), ' ');
            ASSERT_EQ(video::cell_attr(column, row), 0x07);
        }
    EXPECT_FALSE(bios::key_available());
    EXPECT_EQ(video::bell_count(), 0u);
}

TEST(Screen, TextIsTwentyFiveLinesOfUtf8WithTrailingBlanks) {
    testing_support::boot_full_window();
    crt::gotoxy(1, 2);
    crt::write("\xC9\xCD\xBB Caf\x82");
    video::screen_cells()[(24 * 80 + 79) * 2] = 0x01;  // the last cell, without a scroll
    const std::string text = video::screen_text();

    std::istringstream lines(text);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) ++count;
    EXPECT_EQ(count, 25);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.substr(0, 81), std::string(80, ' ') + "\n");
    EXPECT_EQ(text.substr(81, 15), "\u2554\u2550\u2557 Caf\u00E9");
    EXPECT_EQ(text.substr(text.size() - 5), " \u263A\n");
}

// The rows a terminal keeps after the end: in UTF-8, or in ASCII for a terminal without it.
TEST(Screen, FinalRowsAreInTheTerminalsCodeset) {
    testing_support::boot_full_window();
    crt::gotoxy(1, 2);
    crt::write("\xC9\xCD\xBB Caf\x82  ");
    crt::gotoxy(1, 3);
    crt::write("\xB2\xB2 \x01");
    EXPECT_EQ(video::final_screen_rows(true),
              "\n\u2554\u2550\u2557 Caf\u00E9\n\u2593\u2593 \u263A\n");
    EXPECT_EQ(video::final_screen_rows(false), "\n+=+ Cafe\n## o\n");
}

// The dump is UTF-8 whatever the sysop's locale.
TEST(Screen, DumpIsWrittenWhenTheMachinePowersDown) {
    char path[] = "/tmp/screen_dump_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    Settings settings = headless();
    settings.screen_dump = path;
    const char* const locale = std::getenv("LC_ALL");
    const std::string saved = locale != nullptr ? locale : "";
    setenv("LC_ALL", "C", 1);
    boot(settings);
    crt::window(1, 3, 80, 23);
    crt::writeln("Last words \xC9\xCD\xBB");
    const std::string expected = video::screen_text();
    machine_shutdown();
    if (locale != nullptr)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");

    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), expected);
    EXPECT_NE(content.str().find("Last words \u2554\u2550\u2557"), std::string::npos);
    std::remove(path);
}

}  // namespace
