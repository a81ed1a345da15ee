// The screen-file macros: substitute_codes on one line, with the run's caller record,
// node status record, dial number and typed password filled from the input, in local mode
// on the console tests' machine. A Ctrl-P in the line pauses for a key, so a local key is
// put in before each call (and what is left of it taken out after); the timers are set
// afresh for each input, so that no pause can end the run.
//
// Input: a flags byte (bit 1 shows the pause prompt through the ANSI interpreter), a
// 16-bit line length and the line, a counted dial number, a counted password, then the caller
// record's bytes and the node status record's bytes (short input leaves the rest zero).
#include <algorithm>
#include <cstdint>
#include <string>

#include "console/ansi_local.h"
#include "console/console_input.h"
#include "console/screen_display.h"
#include "fuzz/fuzz_support.h"
#include "pc/bios/bios.h"
#include "session/run.h"
#include "tests/unit/console/console_rig.h"

namespace {

constexpr char kCtrlP = 16, kFormFeed = 12, kCtrlS = 19, kCtrlT = 20, kCtrlU = 21;
constexpr std::uint16_t kKeyX = 0x2D78;

template <typename Record>
void fill(Record& record, fuzz::Input& in) {
    record = Record{};
    const std::string bytes = in.text(Record::kSize);
    std::copy(bytes.begin(), bytes.end(), record.bytes.begin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool booted = [] {
        fuzz::keep_fuzzer_signals([] { console_rig::boot(); });
        return true;
    }();
    (void)booted;

    auto& run = session::run;
    fuzz::Input in(data, size);
    const std::uint8_t flags = in.byte();
    const std::string line = in.text(in.word() & 0x1FF);
    run.dial_number = in.counted_text();
    run.entered_password = in.counted_text();
    fill(run.user, in);
    fill(run.node_status, in);

    run.local_mode = true;
    run.use_ansi = (flags & 2) != 0;
    console::ansi_state() = {};
    run.expiring = false;
    run.page_pause_off = false;
    run.page_line_count = 1;
    run.time_left_minutes = 45;
    run.inactivity_limit = 180;
    run.door_start_time = run.last_activity = console::now_seconds();
    pc::bios::clear_keys();
    pc::bios::push_key(kKeyX);

    const std::string out = console::substitute_codes(line);
    pc::bios::clear_keys();

    fuzz::check(out.size() <= 256, "at most 255 characters and the line end");
    fuzz::check(!out.empty() && out.back() == '\n', "the result ends in LF");
    fuzz::check(out.find(kCtrlS) == std::string::npos, "no Ctrl-S code survives its step");
    const std::string cut = line.substr(0, 255);
    if (cut.find_first_of(std::string{kCtrlP, kFormFeed, kCtrlS, kCtrlT, kCtrlU}) ==
        std::string::npos)
        fuzz::check(out == cut + '\n', "a line without codes comes back as it is");
    return 0;
}
