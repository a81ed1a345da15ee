#include "callback/dialer.h"

#include <algorithm>
#include <string>

#include "callback/dial_screen.h"
#include "callback/password_challenge.h"
#include "console/console_input.h"
#include "console/console_output.h"
#include "console/status_lines.h"
#include "door/activity_log.h"
#include "pc/crt/crt.h"
#include "pc/exit/exit.h"
#include "pc/memory/memory.h"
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

// The steps of the dialer, in the order they follow one another.
enum class Step { attempt, modem_reset, read_result, judge_result, end };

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

// How long the dialer waits for the next byte of a modem answer: a little longer than one
// character takes at the line's speed.
unsigned burst_gap_ms() {
    if (run.baud_rate == 1200) return 15;
    if (run.baud_rate == 2400) return 12;
    return 10;
}

// A result that is not to count as an attempt: with the attempt count of D8 the attempt
// number stays, except on the first attempt and at every eleventh ignored result.
void ignored_result() {
    auto& d = run.dialer;
    ++d.ignored_results;
    d.connected = false;
    if (d.ignored_results > 10) {
        ++d.dial_attempt;
        d.ignored_results = 0;
    } else if (d.dial_attempt > 1) {
        --d.dial_attempt;
    }
}

void connect_result() {
    run.dialer.connected = true;
    dial_wait(3000);
}

bool contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

// Step B: hang up, busy the line, initialise the modem and dial. The next step.
Step modem_reset() {
    auto& d = run.dialer;
    poll_keys();
    if (!d.abort_requested) {
        d.recycle_requested = false;
        serial::com_clear_rx();
        dial_wait(50);
        serial::com_clear_tx();
        dial_wait(50);
        serial::com_dtr_off();  // the modem hangs up the line
        dial_wait(500);
        write_at(kActivityRow, std::string(65, ' '));
        write_at(kActivityRow, "Busying Modem Until Ready to Dial..." + std::string(29, ' '));
        serial::com_dtr_on();
        dial_wait(500);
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
                                   number_text(d.dial_attempt) + " of " +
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
        serial::com_write_string(run.config.pre_dial() + run.dial_number);
        serial::com_write(kCr);
        serial::com_write(kLf);
        dial_wait(1000);
        serial::com_clear_rx();  // the command's echo
        dial_wait(1000);
    }
    return Step::read_result;
}

// Step C: the next burst of the modem's printable bytes. The next step.
Step read_result() {
    auto& d = run.dialer;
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
    for (;;) {
        while (!serial::com_rx_waiting()) {
            end_if_modem_gone();
            draw_dial_status_lines();
            poll_keys();
            if (d.recycle_requested) return Step::modem_reset;
            console::idle_pass(false);  // only the rows' minute count changes
        }
        while (serial::com_rx_waiting()) {
            const std::uint8_t byte = serial::com_read();
            pc::delay_ms(burst_gap_ms());
            // The answer is a string of at most 255 characters: a burst longer than that
            // (line noise) keeps its first 255, as a DOS string kept them.
            if (byte >= 32 && byte <= 126 && d.modem_result.size() < kMaxModemResult)
                d.modem_result += static_cast<char>(byte);
        }
        serial::com_clear_rx();
        if (!d.modem_result.empty()) return Step::judge_result;
        // Control bytes alone are no result: the wait goes on, and an abort the sysop asked
        // for during it still takes effect when the result comes.
        poll_keys();
        if (d.recycle_requested) return Step::modem_reset;
    }
}

// Step D: the result judged by its number or its words. The next step.
Step judge_result() {
    auto& d = run.dialer;
    poll_keys();
    if (d.recycle_requested) return Step::modem_reset;
    if (d.abort_requested) return Step::end;
    if (!contains(d.modem_result, "CONNECT") && serial::com_carrier_present()) {
        d.modem_result = "Quorix Carrier Detect";
        dial_wait(500);
    }
    write_at(kFeedbackRow, std::string(65, ' '));
    write_at(kFeedbackRow, "Last Modem Result = " + d.modem_result);

    const std::string& r = d.modem_result;
    const ResultMeaning meaning = result_meaning(r);
    switch (meaning.numeric) {
        case NumericMeaning::no_connection: d.connected = false; break;
        case NumericMeaning::connection: connect_result(); break;
        case NumericMeaning::ignored: ignored_result(); break;
        case NumericMeaning::reset_modem: return Step::modem_reset;
        case NumericMeaning::read_again: return Step::read_result;
        case NumericMeaning::none: break;
    }
    for (int i = 0; i < meaning.ignored_words; ++i) ignored_result();
    poll_keys();
    if (meaning.connect) connect_result();
    poll_keys();
    if (meaning.no_connection) d.connected = false;
    for (int i = 0; i < 4; ++i) poll_keys();  // one poll after each of the four words
    if (meaning.ringing) return Step::read_result;
    poll_keys();
    if (meaning.ring) ignored_result();

    draw_dial_status_lines();
    poll_keys();
    if (!r.empty() && run.config.log_level() == 2)
        log_line("Dial Attempt #" + number_text(d.dial_attempt) + " Modem Result=" + r);
    if (!d.recycle_requested && !r.empty()) ++d.dial_attempt;

    // Step E: another attempt, or the end of dialing.
    if (!d.connected && d.dial_attempt <= run.config.dial_attempts() &&
        !serial::com_carrier_present() && !d.abort_requested)
        return Step::attempt;
    return Step::end;
}

// Step F: a carrier wins over everything, a connect result over an abort.
void end_of_dialing() {
    auto& d = run.dialer;
    console::cursor_normal();
    pc::crt::text_color(15);
    pc::crt::text_background(0);
    if (!d.connected && serial::com_carrier_present()) {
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
    auto& d = run.dialer;
    while (pc::crt::key_pressed()) {
        const auto key =
            static_cast<std::uint8_t>(records::upper_case(static_cast<char>(pc::crt::read_key())));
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
                if (run.config.dial_attempts() > d.dial_attempt)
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
    auto& d = run.dialer;
    d.abort_requested = false;
    d.dial_attempt = 1;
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
