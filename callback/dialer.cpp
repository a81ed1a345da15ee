#include "callback/dialer.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "callback/dial_screen.h"
#include "callback/modem_answer.h"
#include "callback/password_challenge.h"
#include "console/console_input.h"
#include "console/console_output.h"
#include "console/status_lines.h"
#include "door/activity_log.h"
#include "pc/crt/crt.h"
#include "pc/exit/exit.h"
#include "pc/memory/memory.h"
#include "pc/record/record.h"
#include "pc/record/record_format.h"
#include "pc/scheduler/scheduler.h"
#include "pc/video/cell_writer.h"
#include "records/text_utils.h"
#include "serial/com_driver.h"
#include "session/exit_reason.h"
#include "session/run.h"

namespace callback {

using console::draw_dial_status_lines;
using door::log_line;
using records::number_text;
using session::ExitReason;
using session::run;

namespace {

using console::kBel;
using console::kCr;
using console::kEsc;
using console::kLf;
constexpr std::uint8_t kKeyF1 = 59, kKeyF2 = 60, kKeyF3 = 61, kKeyF7 = 65, kKeyF8 = 66;
constexpr std::uint8_t kRed = 4;
constexpr std::size_t kMaxModemResult = 255;
// How often the dialer's timed waits look at the modem: one that has gone is seen within
// this.
constexpr unsigned kModemLookMs = 50;

// The dialer's state for the run.
struct DialerState {
    bool abort_requested = false;
    bool recycle_requested = false;
    bool connected = false;
    std::uint8_t ignored_results = 0;
    std::string modem_result;  // the text of the last result, at most 255 characters
    // Whether the carrier the port shows may be the callback's: set when a dial has gone out
    // after a hang-up that dropped the carrier, cleared by a hang-up that did not. A carrier
    // the door could not drop is the caller's first call, or a modem that always shows one.
    bool carrier_ours = false;
    bool hang_up_checked = false;  // the last modem reset dropped the carrier
};
session::PartState<DialerState> g_dialer;

// The steps of the dialer, in the order they follow one another.
enum class Step { attempt, modem_reset, read_result, judge_result, end };
Step loop_test();

// A sysop's key of the dial screen as the call record names it.
const char* sysop_key_name(std::uint8_t key) {
    switch (key) {
        case kKeyF1: return "F1 (recycle the modem)";
        case kKeyF2: return "F2 (five minutes more)";
        case kKeyF3: return "F3 (five minutes less)";
        case kKeyF7: return "F7 (one dial attempt less)";
        case kKeyF8: return "F8 (one dial attempt more)";
        default: return "ESC (abort, or withdraw the abort)";
    }
}

// Polls the sysop's keys: acts on them when one is waiting.
void poll_keys() {
    if (pc::crt::key_pressed()) handle_dial_keys();
}

void write_at(int row, std::string_view text) {
    pc::crt::gotoxy(kBoxTextColumn, row);
    pc::crt::write(text);
}

// A modem that has gone (switched off, unplugged, the line to it cut) will answer nothing
// and call nobody back: the callback ends as a lost carrier ends the caller's prompts.
void end_if_modem_gone() {
    if (serial::com_modem_gone()) session::terminate(ExitReason::carrier_lost);
}

// A timed wait of the dialer: exactly ms milliseconds, in steps after each of which the
// modem is looked at.
void dial_wait(unsigned ms) {
    while (ms > 0) {
        const unsigned step = std::min(ms, kModemLookMs);
        pc::delay_ms(step);
        ms -= step;
        end_if_modem_gone();
    }
}

// A timed wait of the dialer that ends early when a byte arrives; whether one did.
bool dial_wait_for_byte(unsigned ms) {
    for (unsigned waited = 0; waited < ms; ++waited) {
        if (serial::com_rx_waiting()) return true;
        pc::delay_ms(1);
        if (waited % kModemLookMs == 0) end_if_modem_gone();
    }
    return serial::com_rx_waiting();
}

// What the dialer reads from the modem after a dial, besides the state the run keeps: the
// dial command as sent, its echo still being dropped, a byte the echo's end left over for
// the answer, the lines of a burst not judged yet (those after a RINGING), and the moment
// the wait for an answer gives up.
struct Reading {
    std::string dial_command;
    EchoFilter echo;
    std::optional<std::uint8_t> held;  // a received byte taken from the ring, kept for step C
    std::vector<std::string> lines;    // the burst's lines still to judge
    std::vector<std::string> result;   // the lines of modem_result, judged in order
    pc::Micros give_up_at = 0;
    unsigned bound_s = 0;
    bool carrier_waited = false;  // the reader already waited the carrier's 500 ms
};
session::PartState<Reading> g_reading;
Reading& reading() { return *g_reading; }

constexpr const char* kCarrierDetect = "Quorix Carrier Detect";

bool byte_waiting() { return reading().held.has_value() || serial::com_rx_waiting(); }

// The next received byte that is not the dial command's echo; false when none is waiting.
bool take_byte(std::uint8_t* byte) {
    if (reading().held) {
        *byte = *std::exchange(reading().held, std::nullopt);
        return true;
    }
    while (serial::com_rx_waiting()) {
        const std::uint8_t b = serial::com_read();
        if (!reading().echo.drop(b)) {
            *byte = b;
            return true;
        }
    }
    return false;
}

// After the dial: the echo that has come so far is dropped; the first byte of the answer,
// if it came already, is kept for step C with everything behind it.
void drop_dial_echo() {
    if (std::uint8_t byte = 0; serial::com_rx_waiting() && take_byte(&byte)) reading().held = byte;
}

// Whether the carrier on the port can be the callback's (see DialerState::carrier_ours).
bool our_carrier() { return g_dialer->carrier_ours && serial::com_carrier_present(); }

// A result that is not to count as an attempt: with the attempt count of D8 the attempt
// number stays, except on the first attempt and at every eleventh ignored result.
void ignored_result() {
    auto& d = *g_dialer;
    ++d.ignored_results;
    d.connected = false;
    if (d.ignored_results > 10) {
        ++run.dial_attempt;
        d.ignored_results = 0;
    } else if (run.dial_attempt > 1) {
        --run.dial_attempt;
    }
}

void connect_result() {
    g_dialer->connected = true;
    dial_wait(3000);
}

bool contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

// DTR dropped, the modem must let the line go: the carrier is looked at after the design's
// half second, and while it is still there, for up to two seconds more with DTR kept down.
bool carrier_dropped() {
    constexpr unsigned kHangUpGraceMs = 2000;
    for (unsigned waited = 0; serial::com_carrier_present(); waited += kModemLookMs) {
        if (waited >= kHangUpGraceMs) return false;
        dial_wait(kModemLookMs);
    }
    return true;
}

// A modem that kept the carrier when DTR dropped: nothing is sent to it (the caller of the
// first call may still be on line and would get every command), and the attempt counts.
Step hang_up_failed() {
    auto& d = *g_dialer;
    pc::record::mark("hang-up", "failed: the carrier stayed when DTR dropped");
    door::log_lines(
        "Modem did not hang up when DTR was dropped, or shows the carrier always (it needs "
        "AT&D2 and AT&C1)");
    if (!d.recycle_requested) ++run.dial_attempt;
    return loop_test();
}

// Step B: hang up, busy the line, initialise the modem and dial. The next step.
Step modem_reset() {
    auto& d = *g_dialer;
    poll_keys();
    if (!d.abort_requested) {
        d.recycle_requested = false;
        serial::com_clear_rx();
        dial_wait(50);
        serial::com_clear_tx();
        dial_wait(50);
        serial::com_dtr_off();  // the modem hangs up the line
        dial_wait(500);
        d.hang_up_checked = carrier_dropped();
        if (!d.hang_up_checked) d.carrier_ours = false;
        write_at(kActivityRow, std::string(65, ' '));
        write_at(kActivityRow, "Busying Modem Until Ready to Dial..." + std::string(29, ' '));
        serial::com_dtr_on();
        dial_wait(500);
        if (!d.hang_up_checked) return hang_up_failed();
        serial::com_write_string("ATH1");  // off hook: the line stays busy until the dial
        serial::com_write(kCr);
        poll_keys();
        dial_wait(2000);
    }
    poll_keys();
    if (d.recycle_requested) {
        // F1 with an abort pending would cycle here doing nothing but poll the keys.
        return d.abort_requested ? Step::end : Step::modem_reset;
    }
    if (!d.abort_requested) {
        poll_keys();
        write_at(kActivityRow, "Preparing Modem For Dial Sequence... Attempt #" +
                                   number_text(run.dial_attempt) + " of " +
                                   number_text(run.config.dial_attempts()));
        serial::com_write_string(run.config.modem_init());
        serial::com_write(kCr);
        dial_wait(1000);
        serial::com_clear_rx();  // the modem's answer to the initialisation
        poll_keys();
    }
    poll_keys();
    if (d.recycle_requested) return d.abort_requested ? Step::end : Step::modem_reset;
    if (!d.abort_requested) {
        reading().dial_command = run.config.pre_dial() + run.dial_number;
        reading().held.reset();
        reading().lines.clear();
        reading().echo.expect(reading().dial_command);
        pc::record::mark("dial", "attempt " + number_text(run.dial_attempt) + " of " +
                                     number_text(run.config.dial_attempts()) + ": " +
                                     pc::record::quote(reading().dial_command));
        serial::com_write_string(reading().dial_command);
        serial::com_write(kCr);
        serial::com_write(kLf);
        reading().bound_s = result_bound_s(reading().dial_command);
        reading().give_up_at = pc::now_us() + pc::Micros{reading().bound_s} * 1'000'000;
        d.carrier_ours = d.hang_up_checked;
        dial_wait(1000);
        drop_dial_echo();  // only the command's echo: an answer already there stays
        dial_wait(1000);
    }
    return Step::read_result;
}

// Seconds until the wait for an answer gives up, at least 1.
std::int32_t seconds_to_give_up() {
    const pc::Micros left = reading().give_up_at - pc::now_us();
    return left <= 0 ? 1 : static_cast<std::int32_t>((left + 999'999) / 1'000'000);
}

// The bytes of one burst: taken until no byte follows within the burst gap after the last.
std::string read_burst() {
    std::string burst;
    const unsigned gap = burst_gap_ms(run.baud_rate);
    std::uint8_t byte = 0;
    while (take_byte(&byte)) {
        pc::delay_ms(gap);
        // The answer is a string of at most 255 characters: a burst longer than that (line
        // noise) keeps its first 255, as a DOS string kept them.
        if (burst.size() < kMaxModemResult * 2) burst += static_cast<char>(byte);
    }
    return burst;
}

// The lines judged next: those left of a burst, else a new burst's.
enum class Wait { lines, recycle, carrier, no_answer };
Wait wait_for_lines() {
    auto& d = *g_dialer;
    while (reading().lines.empty()) {
        while (!byte_waiting()) {
            end_if_modem_gone();
            draw_dial_status_lines();
            poll_keys();
            if (d.recycle_requested) return Wait::recycle;
            // A carrier that comes up with no answer is the callback's carrier: the answer
            // that comes with it is given the half second the judge would wait for it.
            if (our_carrier()) {
                if (dial_wait_for_byte(500)) break;
                return Wait::carrier;
            }
            if (pc::now_us() >= reading().give_up_at) return Wait::no_answer;
            console::idle_pass(false, seconds_to_give_up());  // only the rows' minute count
        }
        reading().lines = burst_lines(read_burst(), reading().dial_command);
        // The modem's answer restarts its bound (a RINGING, then the wait for the carrier).
        if (!reading().lines.empty())
            reading().give_up_at = pc::now_us() + pc::Micros{reading().bound_s} * 1'000'000;
        // Control bytes alone (or an echo) are no result: the wait goes on, and an abort the
        // sysop asked for during it still takes effect when the result comes.
        if (reading().lines.empty()) {
            poll_keys();
            if (d.recycle_requested) return Wait::recycle;
        }
    }
    return Wait::lines;
}

// The lines of a burst up to and including the first RINGING: what the judge takes as one
// result. The rest wait for the next step C.
std::vector<std::string> take_result_lines() {
    std::vector<std::string> result;
    while (!reading().lines.empty()) {
        result.push_back(reading().lines.front());
        reading().lines.erase(reading().lines.begin());
        const ResultMeaning m = result_meaning(result.back());
        if (m.ringing || m.numeric == NumericMeaning::read_again) break;
    }
    return result;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty()) text += ' ';
        text += line;
    }
    return text.substr(0, kMaxModemResult);
}

// Step C: the next result of the modem. The next step.
Step read_result() {
    auto& d = *g_dialer;
    poll_keys();
    if (d.recycle_requested) return Step::modem_reset;
    if (d.abort_requested) {
        // The sysop asked to abort before this wait began, so no result is waited for: the
        // one in hand is judged (and the judge ends dialing), and with none in hand (none
        // read yet, or a recycle in the middle of a wait) dialing ends here as the judge
        // would end it.
        return d.modem_result.empty() ? Step::end : Step::judge_result;
    }
    d.modem_result.clear();
    reading().carrier_waited = false;
    switch (wait_for_lines()) {
        case Wait::recycle: return Step::modem_reset;
        case Wait::carrier:
            reading().carrier_waited = true;
            reading().result = {kCarrierDetect};
            break;
        case Wait::no_answer:
            pc::record::mark("result", "none within " + number_text(reading().bound_s) +
                                           " seconds: the attempt counts");
            log_line("No Modem Result within " + number_text(reading().bound_s) + " seconds");
            if (!d.recycle_requested) ++run.dial_attempt;
            return loop_test();
        case Wait::lines: reading().result = take_result_lines(); break;
    }
    d.modem_result = joined(reading().result);
    return Step::judge_result;
}

// Steps D4 and D5 for one line of the result; false when the line sends the dialer
// elsewhere (*next then). A RINGING ends the lines taken as one result (take_result_lines),
// so reading on is always the result's last word.
bool judge_line(const std::string& r, Step* next) {
    const ResultMeaning meaning = result_meaning(r);
    switch (meaning.numeric) {
        case NumericMeaning::no_connection: g_dialer->connected = false; break;
        case NumericMeaning::connection: connect_result(); break;
        case NumericMeaning::ignored: ignored_result(); break;
        case NumericMeaning::reset_modem: *next = Step::modem_reset; return false;
        case NumericMeaning::read_again: *next = Step::read_result; return false;
        case NumericMeaning::none: break;
    }
    for (int i = 0; i < meaning.ignored_words; ++i) ignored_result();
    poll_keys();
    if (meaning.connect) connect_result();
    poll_keys();
    if (meaning.no_connection) g_dialer->connected = false;
    for (int i = 0; i < 4; ++i) poll_keys();  // one poll after each of the four words
    if (meaning.ringing) {
        *next = Step::read_result;
        return false;
    }
    poll_keys();
    if (meaning.ring) ignored_result();
    return true;
}

// The judge's verdict on the result in hand, for the call record.
void mark_result(std::string_view verdict) {
    pc::record::mark("result",
                     pc::record::quote(g_dialer->modem_result) + ": " + std::string(verdict));
}

// Step D: the result judged, line by line in the order the modem sent them. The next step.
Step judge_result() {
    auto& d = *g_dialer;
    poll_keys();
    if (d.recycle_requested) return Step::modem_reset;
    if (d.abort_requested) return Step::end;
    // The burst's CONNECT may stand behind a RINGING, in the lines judged next.
    bool any_connect = false;
    for (const std::string& line : reading().result) any_connect |= contains(line, "CONNECT");
    for (const std::string& line : reading().lines) any_connect |= contains(line, "CONNECT");
    if (!any_connect && our_carrier()) {
        d.modem_result = kCarrierDetect;
        reading().result = {kCarrierDetect};
        if (!reading().carrier_waited) dial_wait(500);
    }
    write_at(kFeedbackRow, std::string(65, ' '));
    write_at(kFeedbackRow, "Last Modem Result = " + d.modem_result);

    for (const std::string& line : reading().result) {
        Step next = Step::end;
        if (!judge_line(line, &next)) {
            mark_result(next == Step::read_result ? "read on" : "the modem reset");
            return next;
        }
    }
    mark_result(d.connected ? "connected" : "no connection");

    const std::string& r = d.modem_result;
    draw_dial_status_lines();
    poll_keys();
    if (!r.empty() && run.config.log_level() == 2)
        log_line("Dial Attempt #" + number_text(run.dial_attempt) + " Modem Result=" + r);
    if (!d.recycle_requested && !r.empty()) ++run.dial_attempt;
    return loop_test();
}

// Step E: another attempt, or the end of dialing. A carrier the door could not drop is not
// the callback's.
Step loop_test() {
    const auto& d = *g_dialer;
    if (!d.connected && run.dial_attempt <= run.config.dial_attempts() && !our_carrier() &&
        !d.abort_requested)
        return Step::attempt;
    return Step::end;
}

// Step F: a carrier wins over everything, a connect result over an abort.
void end_of_dialing() {
    auto& d = *g_dialer;
    console::cursor_normal();
    pc::crt::text_color(15);
    pc::crt::text_background(0);
    if (!d.connected && our_carrier()) {
        log_line("Call reconnected at " + records::time_text() + " hours.");
        log_line("<Error reading the Modem Result but a carrier has been detected>");
        dial_wait(3000);
        password_challenge();
        return;
    }
    if (!d.connected && !d.abort_requested) {
        log_line("Dial Attempts Exceeded without a CONNECT!");
        session::terminate(ExitReason::dial_attempts);
    }
    if (d.connected) {
        log_line("Call reconnected at " + records::time_text() + " hours.");
        log_line("Final Modem Result=" + d.modem_result);
        password_challenge();
        return;
    }
    session::terminate(ExitReason::sysop_abort);
}

}  // namespace

bool numeric_result(std::string_view result, int* value) {
    std::size_t i = 0;
    while (i < result.size() && result[i] == ' ') ++i;
    if (i == result.size()) return false;
    long v = 0;
    for (; i < result.size(); ++i) {
        if (result[i] < '0' || result[i] > '9') return false;
        if (v < 100000) v = v * 10 + (result[i] - '0');
    }
    *value = static_cast<int>(v);
    return true;
}

ResultMeaning result_meaning(std::string_view r) {
    ResultMeaning m;
    if (int value = 0; numeric_result(r, &value)) {
        switch (value) {
            case 0:
            case 3:
            case 7:
            case 8:
            case 9:
            case 12: m.numeric = NumericMeaning::no_connection; break;
            case 1:
            case 5:
            case 10:
            case 13:
            case 18:
            case 20:
            case 21:
            case 25: m.numeric = NumericMeaning::connection; break;
            case 2:
            case 6: m.numeric = NumericMeaning::ignored; break;
            case 4: m.numeric = NumericMeaning::reset_modem; break;
            case 11: m.numeric = NumericMeaning::read_again; break;
            default: break;
        }
    }
    m.ignored_words = int{contains(r, "ERROR")} + int{r == "OK"} + int{contains(r, "NO DIAL")};
    m.connect = contains(r, "CONNECT");
    m.no_connection = contains(r, "BUSY") || contains(r, "NO ANSWER") || contains(r, "VOICE") ||
                      contains(r, "NO CARRIER");
    m.ringing = contains(r, "RINGING");
    m.ring = r == "RING";
    return m;
}

void handle_dial_keys() {
    auto& d = *g_dialer;
    while (pc::crt::key_pressed()) {
        const auto key =
            static_cast<std::uint8_t>(records::upper_case(static_cast<char>(pc::crt::read_key())));
        switch (key) {
            case kKeyF1:
            case kKeyF2:
            case kKeyF3:
            case kKeyF7:
            case kKeyF8:
            case kEsc: pc::record::mark("sysop-key", sysop_key_name(key)); break;
            default: break;
        }
        switch (key) {
            case kKeyF1: d.recycle_requested = true; break;
            case kKeyF2:
                run.time_left_minutes = static_cast<std::int16_t>(run.time_left_minutes + 5);
                run.user.set_minutes_used(static_cast<std::uint16_t>(run.user.minutes_used() - 5));
                draw_dial_status_lines();
                break;
            case kKeyF3:
                run.time_left_minutes = static_cast<std::int16_t>(run.time_left_minutes - 5);
                run.user.set_minutes_used(static_cast<std::uint16_t>(run.user.minutes_used() + 5));
                draw_dial_status_lines();
                break;
            case kKeyF7:
                if (run.config.dial_attempts() > run.dial_attempt)
                    run.config.set_dial_attempts(run.config.dial_attempts() - 1);
                break;
            case kKeyF8:
                if (run.config.dial_attempts() < 255)
                    run.config.set_dial_attempts(run.config.dial_attempts() + 1);
                break;
            case kEsc:
                if (d.abort_requested) {
                    d.abort_requested = false;
                    break;
                }
                d.abort_requested = true;
                pc::crt::write_char(kBel);
                return;
            default: break;
        }
    }
    draw_dial_status_lines();
}

void begin_callback() {
    pc::crt::window(1, 1, 80, 23);
    pc::crt::clrscr();
    // The image goes to the adapter the sysop looks at (B800h, or B000h on a monochrome one).
    pc::video::put_image(pc::text_segment(), 0, dial_screen());
    pc::crt::set_text_attr(run.normal_text_attr);
    dial_caller();
}

void dial_caller() {
    auto& d = *g_dialer;
    d.abort_requested = false;
    run.dial_attempt = 1;
    log_line("Started Dialing " + run.dial_number + " at " + records::time_text() + " hours");
    if (run.config.log_level() > 1) log_line("Modem Init = " + run.config.modem_init());
    console::cursor_hidden();
    Step step = Step::attempt;
    for (;;) {
        end_if_modem_gone();
        switch (step) {
            case Step::attempt:
                draw_dial_status_lines();
                pc::crt::set_text_attr(run.normal_text_attr);
                pc::crt::text_background(kRed);
                step = Step::modem_reset;
                break;
            case Step::modem_reset: step = modem_reset(); break;
            case Step::read_result: step = read_result(); break;
            case Step::judge_result: step = judge_result(); break;
            case Step::end: end_of_dialing(); return;
        }
    }
}

}  // namespace callback
