// Whether the sysop's terminal can hold a full-screen program, looked at before power-up.
#include <sys/ioctl.h>
#include <unistd.h>

#include "pc/video/terminal_type.h"
#include "pc/video/video.h"

namespace pc::video {

std::string full_screen_problem(const Settings& settings, bool* terminal_type) {
    if (terminal_type != nullptr) *terminal_type = false;
    if (isatty(STDIN_FILENO) == 0) return "standard input is not a terminal";
    if (isatty(STDOUT_FILENO) == 0) return "standard output is not a terminal";
    if (settings.console == ConsoleKind::headless) return "the console is set headless";
    if (std::string why = terminal_type_problem(nullptr, STDOUT_FILENO); !why.empty()) {
        if (terminal_type != nullptr) *terminal_type = true;
        return why;
    }
    winsize size{};
    // A terminal that tells no size is taken at its word.
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0 &&
        (size.ws_col < kColumns || size.ws_row < kRows))
        return "this one is " + std::to_string(size.ws_col) + "x" + std::to_string(size.ws_row);
    return {};
}

std::string terminal_type_advice(std::string_view command) {
    return "set TERM to a type that can, such as xterm-256color, screen, tmux-256color or linux "
           "(the one your terminal emulates): export TERM=xterm-256color, or TERM=xterm-256color " +
           std::string(command);
}

}  // namespace pc::video
