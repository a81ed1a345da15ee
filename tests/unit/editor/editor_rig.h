// What the editor's tests share: scripted keys fed to the BIOS keyboard one at a time as
// the program waits for them, and one whole run of the editor in a forked child on a
// fresh directory with the virtual clock.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/clock/clock.h"
#include "pc/devices/devices.h"
#include "pc/settings/settings.h"
#include "tests/support/temp_dir.h"

namespace editor_test {

// One part of a key script: a text typed on the keyboard (each character's BIOS code) or
// one key by its code.
struct KeyPart {
    KeyPart(const char* text) : text(text) {}  // NOLINT: scripts read as mixed lists
    KeyPart(std::uint16_t code) : code(code) {}
    std::string_view text;
    std::uint16_t code = 0;
};
std::vector<std::uint16_t> keys(std::initializer_list<KeyPart> parts);

struct CursorLines {
    std::uint8_t start;
    std::uint8_t end;
    bool operator==(const CursorLines&) const = default;
};

// A device of the machine that looks at the BIOS keyboard every millisecond of machine time
// and puts the next scripted key in when it is empty, so it hands the keys over one by one
// as the program waits for them (the keyboard holds only 15). It notes
// the cursor's scan lines at each hand-over (the shape the program showed while waiting).
// After the last key has been taken: with `sigterm_after` it sends the process SIGTERM one
// second of machine time later; otherwise, should the program wait ten more minutes, it
// ends the process with exit code 99 and a note on stderr.
class KeyScript : public pc::Device {
public:
    explicit KeyScript(std::vector<std::uint16_t> codes, bool sigterm_after = false);
    pc::Micros next_due() const override;
    void service(pc::Micros now, bool readable) override;

    const std::vector<CursorLines>& shapes() const { return shapes_; }
    bool all_taken() const { return taken_at_.has_value(); }

private:
    std::vector<std::uint16_t> codes_;
    std::size_t next_ = 0;
    bool sigterm_after_;
    bool signalled_ = false;
    pc::Micros last_look_ = 0;
    std::optional<pc::Micros> taken_at_;
    std::vector<CursorLines> shapes_;
};

struct EditorResult {
    int exit_code = -1;
    int signal = 0;
    bool file_exists = false;
    std::string file;    // QRIX100.DAT after the run
    std::string screen;  // the final screen, 25 lines of UTF-8
    std::string stderr_text;
    std::string cursor_at_end;  // the cursor's start and end lines after the editor's end, "6-7"

    // Row `row` of the final screen (1-based), without its line end.
    std::string row(int row) const;
};

// One run of the editor: a fresh directory as drive C: and the current directory,
// QRIX100.DAT in it as given (none when `file` is empty), the keys, the virtual clock.
class EditorRun {
public:
    std::vector<std::uint16_t> keys;
    std::optional<std::string> file;
    bool sigterm_after_keys = false;
    pc::VideoKind video = pc::VideoKind::color;
    std::function<void()> before_boot;  // runs in the child, e.g. to set a resource limit

    EditorResult run();
    std::string path(const std::string& name) const { return dir_ / name; }

private:
    testing_support::TempDir dir_;
};

}  // namespace editor_test
