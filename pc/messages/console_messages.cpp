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

void log_line_message(std::string_view text) { emit(wrap_columns(terminal_line(text))); }

void program_message(std::string_view text) {
    emit(wrap_columns(terminal_line(program_line(text))));
}

void set_program_name(std::string_view name) { g_program_name = name; }
const std::string& program_name() { return g_program_name; }
std::string program_line(std::string_view text) {
    return g_program_name + ": " + std::string(text);
}

std::size_t wrap_columns_to(std::string_view text, char* out, std::size_t room, std::size_t width,
                            std::size_t indent) {
    std::size_t put = 0;
    const auto append = [&](std::string_view piece) {
        for (const char c : piece)
            if (put < room) out[put++] = c;
    };
    const auto append_blanks = [&](std::size_t n) {
        for (std::size_t k = 0; k < n; ++k)
            if (put < room) out[put++] = ' ';
    };
    bool started = false;
    std::size_t column = 0;  // of the line being built
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t word_start = text.find_first_not_of(' ', i);
        if (word_start == std::string_view::npos) break;
        std::size_t word_end = text.find(' ', word_start);
        if (word_end == std::string_view::npos) word_end = text.size();
        std::string_view blanks = text.substr(i, word_start - i);
        std::string_view word = text.substr(word_start, word_end - word_start);
        i = word_end;
        // A word too long for any line (a long path) is laid down in pieces, each ending at
        // a slash or a backslash, as the words of a line are: a piece that does not fit
        // starts the next line. A piece still too long stands alone.
        const bool too_long = word.size() > (width > indent ? width - indent : 0);
        while (!word.empty()) {
            std::size_t piece = word.size();
            if (too_long) {
                const std::size_t separator = word.find_first_of("/\\", 1);
                if (separator != std::string_view::npos && separator + 1 < word.size())
                    piece = separator + 1;
            }
            const std::string_view part = word.substr(0, piece);
            word.remove_prefix(piece);
            if (!started) {
                append(blanks);  // a message's own leading blanks stay
                column = blanks.size();
                started = true;
            } else if (column + blanks.size() + part.size() > width && column > indent) {
                append("\n");
                append_blanks(indent);
                column = indent;
            } else {
                append(blanks);
                column += blanks.size();
            }
            append(part);
            column += part.size();
            blanks = {};
        }
    }
    return put;
}

std::string wrap_columns(std::string_view text, std::size_t width, std::size_t indent) {
    // Each break takes a blank or more and gives a line end and the indent.
    std::string out(text.size() + (text.size() / 2 + 1) * (indent + 1), '\0');
    out.resize(wrap_columns_to(text, out.data(), out.size(), width, indent));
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
