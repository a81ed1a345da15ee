#include "tests/unit/editor/editor_rig.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "editor/config_editor.h"
#include "pc/bios/bios.h"
#include "pc/clock/clock.h"
#include "pc/devices/devices.h"
#include "pc/exit/exit.h"
#include "pc/machine/machine.h"
#include "pc/settings/settings.h"
#include "tests/support/child_process.h"

namespace editor_test {

namespace {

constexpr pc::Micros kMillisecond = 1000;
constexpr pc::Micros kSecond = 1'000'000;
constexpr pc::Micros kGiveUp = 600 * kSecond;
constexpr int kKeysRanOut = 99;

// The file that receives the cursor's scan lines as the editor leaves them.
std::string g_cursor_note;

// The exit step installed before the editor runs: it runs after all of the editor's.
void note_cursor() {
    testing_support::write_file(g_cursor_note, std::to_string(pc::bios::cursor_start_line()) + "-" +
                                                   std::to_string(pc::bios::cursor_end_line()));
}

}  // namespace

std::vector<std::uint16_t> keys(std::initializer_list<KeyPart> parts) {
    std::vector<std::uint16_t> codes;
    for (const KeyPart& part : parts) {
        if (part.code != 0) codes.push_back(part.code);
        for (const char ch : part.text)
            codes.push_back(pc::bios::key_code_for_char(static_cast<std::uint8_t>(ch)));
    }
    return codes;
}

KeyScript::KeyScript(std::vector<std::uint16_t> codes, bool sigterm_after)
    : codes_(std::move(codes)), sigterm_after_(sigterm_after) {}

pc::Micros KeyScript::next_due() const {
    // Keys to hand over, or the last one still to be taken: a look every millisecond.
    if (!taken_at_) return last_look_ + kMillisecond;
    if (sigterm_after_) return signalled_ ? pc::kNever : *taken_at_ + kSecond;
    return *taken_at_ + kGiveUp;
}

void KeyScript::service(pc::Micros now, bool /*readable*/) {
    last_look_ = now;
    if (pc::bios::key_available()) return;
    if (next_ < codes_.size()) {
        shapes_.push_back({pc::bios::cursor_start_line(), pc::bios::cursor_end_line()});
        pc::bios::push_key(codes_[next_++]);
        return;
    }
    if (!taken_at_) {
        taken_at_ = now;
        return;
    }
    if (sigterm_after_) {
        if (!signalled_ && now >= *taken_at_ + kSecond) {
            signalled_ = true;
            raise(SIGTERM);
        }
    } else if (now >= *taken_at_ + kGiveUp) {
        std::fputs("the editor still waits for a key after the last scripted one\n", stderr);
        _exit(kKeysRanOut);
    }
}

std::string EditorResult::row(int row) const {
    std::istringstream lines(screen);
    std::string line;
    for (int i = 1; i <= row && std::getline(lines, line); ++i) {
        if (i == row) return line;
    }
    return {};
}

EditorResult EditorRun::run() {
    const std::string config = path(std::string(editor::kConfigFileName));
    const std::string screen = path("screen.txt");
    const std::string cursor = path("cursor.txt");
    if (file) testing_support::write_file(config, *file);

    const auto child = testing_support::run_in_child([&] {
        if (chdir(dir_.path().c_str()) != 0) _exit(120);
        if (before_boot) before_boot();
        pc::Settings s;
        s.drives = {{'C', dir_.path()}};
        s.console = pc::ConsoleKind::headless;
        s.video = video;
        s.screen_dump = screen;
        s.virtual_clock = true;
        pc::boot(s);
        static KeyScript script(keys, sigterm_after_keys);
        pc::attach_device(&script);
        g_cursor_note = cursor;
        pc::add_exit_step(note_cursor);
        pc::run_program(editor::editor_main);
    });

    EditorResult r;
    r.exit_code = child.exit_code;
    r.signal = child.signal;
    r.stderr_text = child.err;
    r.file_exists = testing_support::host_exists(config);
    struct stat st {};
    if (stat(config.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        r.file = testing_support::read_file(config);
    r.screen = testing_support::read_file(screen);
    r.cursor_at_end = testing_support::read_file(cursor);
    return r;
}

}  // namespace editor_test
