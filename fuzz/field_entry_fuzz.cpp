// The editor's field entry: edit_field with a width, a field position, a prompt before
// the field and an initial text from the input, fed the rest of the input as BIOS key codes
// (two bytes each, low byte first) and then Enter. A device of the machine hands the keys
// over one at a time as the field waits for them (the keyboard holds only 15). Each time
// the field waits for a key the cursor must stand in the field's row, no further left than
// the field's start, and no cell of another row may have changed; the text given back
// holds at most 255 characters. The prompt is written before the call (as edit_field
// writes its own), so that the field's start is known when it begins.
//
// Input: width, field attribute, column and row of the prompt, insert mode at the start,
// a counted prompt, a counted initial text, then the keys.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "editor/field_entry.h"
#include "fuzz/fuzz_support.h"
#include "pc/bios/bios.h"
#include "pc/crt/crt.h"
#include "pc/devices/devices.h"
#include "pc/video/video.h"

namespace {

constexpr int kFieldBytes = pc::video::kScreenBytes;

// Hands the keys to the BIOS keyboard one at a time, looking every millisecond of machine
// time, and checks the field each time it hands one over.
class KeyFeeder : public pc::Device {
public:
    // The keys of one field that starts at the cursor's place.
    void start(std::vector<std::uint16_t> keys) {
        keys_ = std::move(keys);
        next_ = 0;
        last_look_ = pc::now_us();
        field_row_ = pc::bios::cursor_row();
        field_column_ = pc::bios::cursor_column();
        std::memcpy(screen_, pc::video::screen_cells(), kFieldBytes);
    }
    std::size_t handed_over() const { return next_; }

    pc::Micros next_due() const override {
        return next_ < keys_.size() ? last_look_ + 1000 : pc::kNever;
    }
    void service(pc::Micros now, bool) override {
        if (now < last_look_ + 1000) return;
        last_look_ = now;
        if (next_ >= keys_.size() || pc::bios::key_available()) return;
        look_at_field();
        pc::bios::push_key(keys_[next_++]);
    }

private:
    void look_at_field() {
        const int column = pc::bios::cursor_column();
        const int row = pc::bios::cursor_row();
        fuzz::check(row == field_row_, "the cursor stays in the field's row");
        fuzz::check(
            column >= field_column_ && column <= std::min(field_column_ + 255, pc::video::kColumns),
            "the cursor stays in the field");
        const std::uint8_t* cells = pc::video::screen_cells();
        for (int r = 1; r <= pc::video::kRows; ++r) {
            if (r == field_row_) continue;
            const int at = (r - 1) * pc::video::kColumns * 2;
            fuzz::check(std::memcmp(cells + at, screen_ + at, pc::video::kColumns * 2) == 0,
                        "the field writes in its own row only");
        }
    }

    std::vector<std::uint16_t> keys_;
    std::size_t next_ = 0;
    pc::Micros last_look_ = 0;
    int field_row_ = 1;
    int field_column_ = 1;
    std::uint8_t screen_[kFieldBytes] = {};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static KeyFeeder feeder;
    static const bool booted = [] {
        fuzz::boot(fuzz::virtual_settings());
        pc::attach_device(&feeder);
        return true;
    }();
    (void)booted;

    fuzz::Input in(data, size);
    const std::uint8_t width = in.byte();
    const std::uint8_t attr = in.byte();
    const int column = 1 + in.byte() % 80;
    const int row = 1 + in.byte() % 25;
    const bool insert = in.byte() & 1;
    const std::string prompt = in.counted_text();
    const std::string initial = in.counted_text();
    std::vector<std::uint16_t> keys;
    while (in.left() >= 2) keys.push_back(in.word());
    keys.push_back(pc::bios::kKeyEnter);

    pc::bios::clear_keys();
    pc::crt::window(1, 1, 80, 25);
    pc::crt::set_text_attr(0x07);
    pc::crt::clrscr();
    editor::start_field_entry();
    if (insert) {  // the switch is kept from one field to the next: start some in insert mode
        pc::crt::gotoxy(1, 1);
        feeder.start({pc::bios::kKeyInsert, pc::bios::kKeyEscape});
        editor::edit_field(1, "", 0x0F, "");
        pc::crt::clrscr();
    }
    pc::crt::gotoxy(column, row);
    pc::crt::write(prompt);

    feeder.start(keys);
    const std::string result = editor::edit_field(width, "", attr, initial);
    fuzz::check(result.size() <= 255, "the buffer never passes 255 characters");
    fuzz::check(feeder.handed_over() >= 1, "the field waits for a key");
    if (keys.size() == 1)
        fuzz::check(result == initial.substr(0, 255), "Enter alone gives the initial text back");
    feeder.start({});
    return 0;
}
