// The machine's settings from the QUORIX_* environment variables.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "pc/exit/exit.h"
#include "pc/exit/result_file.h"
#include "pc/line/com_wiring.h"
#include "pc/machine/machine.h"
#include "pc/messages/console_messages.h"
#include "pc/messages/control_bytes.h"

namespace pc {

namespace {

[[noreturn]] void setting_error(const std::string& text) {
    const std::string line = wrap_columns(terminal_line(program_line(text))) + "\n";
    std::fputs(line.c_str(), stderr);
    write_result_file(kStoppedExitCode);
    std::exit(kStoppedExitCode);
}

}  // namespace

Settings settings_from_environment(SettingsFor use) {
    Settings s;
    const bool rehearsal = use == SettingsFor::rehearsal;
    // The result file first, so that an end for a setting below is written there too.
    if (const char* v = std::getenv("QUORIX_RESULT"); v != nullptr && *v != '\0' && !rehearsal) {
        std::error_code ec;
        const std::filesystem::path p = std::filesystem::absolute(v, ec);
        if (ec || !std::filesystem::is_directory(p.parent_path(), ec))
            setting_error(std::string("QUORIX_RESULT=") + v + ": its directory does not exist");
        s.result_file = p.string();
        result_file::prepare(s.result_file);
    }
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        const std::string name = std::string("QUORIX_DRIVE_") + letter;
        if (const char* v = std::getenv(name.c_str()); v != nullptr && *v != '\0') {
            std::error_code ec;
            if (!std::filesystem::is_directory(v, ec))
                setting_error(name + "=" + v + ": not a directory");
            s.drives[letter] = std::filesystem::absolute(v, ec).lexically_normal().string();
        }
    }
    for (int i = 0; i < 4; ++i) {
        const std::string name = "QUORIX_COM" + std::to_string(i + 1);
        if (const char* v = std::getenv(name.c_str()); v != nullptr && *v != '\0') {
            const std::string value = v;
            if (!rehearsal && !line::parse_com_wiring(value))
                setting_error(name + "=" + value + ": expected " +
                              std::string(line::kComWiringForms));
            s.com[i] = value;
        }
    }
    s.console = isatty(STDOUT_FILENO) ? ConsoleKind::tty : ConsoleKind::headless;
    if (const char* v = std::getenv("QUORIX_CONSOLE"); v != nullptr && *v != '\0') {
        const std::string value = v;
        if (value == "tty")
            s.console = ConsoleKind::tty;
        else if (value == "headless")
            s.console = ConsoleKind::headless;
        else
            setting_error("QUORIX_CONSOLE=" + value + ": expected tty or headless");
    }
    if (const char* v = std::getenv("QUORIX_FINAL_SCREEN"); v != nullptr && *v != '\0') {
        const std::string value = v;
        if (value == "none")
            s.final_screen = FinalScreen::none;
        else if (value == "stderr")
            s.final_screen = FinalScreen::standard_error;
        else if (value == "stdout")
            s.final_screen = FinalScreen::standard_output;
        else
            setting_error("QUORIX_FINAL_SCREEN=" + value + ": expected stderr, stdout or none");
    }
    if (const char* v = std::getenv("QUORIX_SCREEN_DUMP"); v != nullptr) s.screen_dump = v;
    // The call record's directory: one that cannot be written is the recorder's trouble, told
    // in the program's error log, and never ends the run. A rehearsal opens no line.
    if (const char* v = std::getenv("QUORIX_RECORD"); v != nullptr && *v != '\0' && !rehearsal) {
        std::error_code ec;
        const std::filesystem::path p = std::filesystem::absolute(v, ec);
        s.record_dir = ec ? std::string(v) : p.lexically_normal().string();
    }
    if (rehearsal) {
        s.console = ConsoleKind::headless;
        s.final_screen = FinalScreen::none;
        s.screen_dump.clear();
    }
    if (const char* v = std::getenv("QUORIX_VIDEO"); v != nullptr && *v != '\0') {
        const std::string value = v;
        if (value == "color" || value == "colour")
            s.video = VideoKind::color;
        else if (value == "mono")
            s.video = VideoKind::mono;
        else
            setting_error("QUORIX_VIDEO=" + value + ": expected color or mono");
    }
    return s;
}

}  // namespace pc
