#include "pc/messages/console_messages.h"

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "pc/messages/control_bytes.h"

namespace pc {

namespace {

bool g_hold_messages = false;
std::vector<std::string> g_held_messages;

// Whether standard error is the terminal that standard output shows the screen on.
bool stderr_is_the_screen() {
    struct stat out {
    }, err{};
    return isatty(STDERR_FILENO) && isatty(STDOUT_FILENO) && fstat(STDOUT_FILENO, &out) == 0 &&
           fstat(STDERR_FILENO, &err) == 0 && out.st_rdev == err.st_rdev;
}

}  // namespace

void console_message(std::string_view text) {
    if (g_hold_messages) {
        g_held_messages.emplace_back(text);
        return;
    }
    std::string line = terminal_line(text);
    line += '\n';
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
}

std::vector<std::string> take_console_messages() { return std::exchange(g_held_messages, {}); }
bool console_messages_held() { return g_hold_messages; }

void set_console_messages_held(bool held) {
    g_hold_messages = held;
    if (held) return;
    for (const std::string& m : take_console_messages()) console_message(m);
}

namespace messages {

void power_up(bool tty_console) {
    g_held_messages.clear();
    g_hold_messages = tty_console && stderr_is_the_screen();
}

}  // namespace messages

}  // namespace pc
