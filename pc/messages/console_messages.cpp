#include "pc/messages/console_messages.h"

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "pc/messages/control_bytes.h"

namespace pc {

namespace {

std::string g_program_name = "quorix10";
bool g_hold_messages = false;
std::vector<std::string> g_held_messages;

// Whether standard error is the terminal that standard output shows the screen on.
bool stderr_is_the_screen() {
    struct stat out {
    }, err{};
    return isatty(STDERR_FILENO) && isatty(STDOUT_FILENO) && fstat(STDOUT_FILENO, &out) == 0 &&
           fstat(STDERR_FILENO, &err) == 0 && out.st_rdev == err.st_rdev;
}

// A message as it is to show, kept for the end or written now.
void emit(std::string shown) {
    if (g_hold_messages) {
        g_held_messages.push_back(std::move(shown));
        return;
    }
    shown += '\n';
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, shown.data(), shown.size());
}

}  // namespace

void console_message(std::string_view text) { emit(terminal_line(text)); }

void program_message(std::string_view text) {
    emit(wrap_columns(terminal_line(program_line(text))));
}

void set_program_name(std::string_view name) { g_program_name = name; }
const std::string& program_name() { return g_program_name; }
std::string program_line(std::string_view text) {
    return g_program_name + ": " + std::string(text);
}

std::string wrap_columns(std::string_view text, std::size_t width, std::size_t indent) {
    std::string out;
    std::size_t column = 0;  // of the line being built
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t word_start = text.find_first_not_of(' ', i);
        if (word_start == std::string_view::npos) break;
        std::size_t word_end = text.find(' ', word_start);
        if (word_end == std::string_view::npos) word_end = text.size();
        const std::string_view blanks = text.substr(i, word_start - i);
        const std::string_view word = text.substr(word_start, word_end - word_start);
        if (column == 0 && out.empty()) {
            out.append(blanks);  // a message's own leading blanks stay
            column = blanks.size();
        } else if (column + blanks.size() + word.size() > width && column > indent) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
        } else {
            out.append(blanks);
            column += blanks.size();
        }
        out.append(word);
        column += word.size();
        i = word_end;
    }
    return out;
}

std::vector<std::string> take_console_messages() { return std::exchange(g_held_messages, {}); }
bool console_messages_held() { return g_hold_messages; }

void set_console_messages_held(bool held) {
    g_hold_messages = held;
    if (held) return;
    for (std::string& m : take_console_messages()) emit(std::move(m));
}

namespace messages {

void power_up(bool tty_console) {
    g_held_messages.clear();
    g_hold_messages = tty_console && stderr_is_the_screen();
}

}  // namespace messages

}  // namespace pc
