#include "console/console_input.h"

#include "console/console_output.h"
#include "console/status_lines.h"
#include "pc/crt/crt.h"
#include "pc/dos/dos.h"
#include "pc/exit/exit.h"
#include "pc/scheduler/scheduler.h"
#include "records/text_utils.h"
#include "serial/com_driver.h"
#include "session/exit_reason.h"
#include "session/run.h"

namespace console {

using session::run;

namespace {

constexpr std::uint8_t kShadedBlock = 0xB2;

bool local_key_waiting() { return pc::crt::key_pressed(); }

}  // namespace

namespace {

// Days from 1 March of year 0 to the date, counting years from March so that a leap day
// falls at the end of its year.
std::int32_t days_from_march_zero(int day, int month, int year) {
    const std::int32_t y = month > 2 ? year : year - 1;
    const std::int32_t m = month > 2 ? month - 3 : month + 9;
    return 365 * y + y / 4 - y / 100 + y / 400 + (153 * m + 2) / 5 + day - 1;
}

}  // namespace

std::uint16_t day_number(int day, int month, int year) {
    // Every leap day counted, so the count runs on without a jump at the end of February
    // (a count that skipped or repeated a day there would make the timers see a day pass
    // at midnight, or none).
    return static_cast<std::uint16_t>(days_from_march_zero(day, month, year) -
                                      days_from_march_zero(1, 1, 1990));
}

std::int32_t now_seconds() {
    const auto d = pc::dos::get_date();
    const auto t = pc::dos::get_time();
    // Unsigned arithmetic: the 32-bit count wraps instead of overflowing.
    const std::uint32_t s =
        static_cast<std::uint32_t>(day_number(d.day, d.month, d.year)) * 86400u +
        static_cast<std::uint32_t>(t.hour * 3600 + t.minute * 60 + t.second);
    return static_cast<std::int32_t>(s);
}

std::int32_t elapsed_seconds(std::int32_t start) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(now_seconds()) -
                                     static_cast<std::uint32_t>(start));
}

std::int32_t seconds_left() {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(60 * static_cast<std::int32_t>(run.time_left_minutes)) +
        static_cast<std::uint32_t>(run.door_start_time) -
        static_cast<std::uint32_t>(now_seconds()));
}

void check_timers() {
    if (run.expiring) return;
    const bool idle_too_long = elapsed_seconds(run.last_activity) > run.inactivity_limit;
    const bool time_used_up = seconds_left() < 1;
    if (idle_too_long || time_used_up) {
        run.expiring = true;
        run.page_pause_off = true;  // the message's line must not wait for a key again
        send_newline();
        send_string(std::string(1, static_cast<char>(kBel)) +
                    records::number_text(run.config.timeout_minutes()) +
                    " Minute Inactivity Timer has expired!");
        session::terminate(session::ExitReason::timeout);
    }
    draw_status_lines();
}

bool input_ready() {
    if (!run.local_mode && !serial::com_carrier_present())
        session::terminate(session::ExitReason::carrier_lost);
    check_timers();
    if (run.local_mode) return local_key_waiting();
    return local_key_waiting() || serial::com_rx_waiting();
}

namespace {

// Seconds from now until minutes_left shows another number: the truncated quotient of the
// seconds left by 60 changes within the next 60 seconds.
std::int32_t seconds_until_minutes_change(std::int32_t left) {
    for (std::int32_t n = 1; n < 60; ++n)
        if ((left - n) / 60 != left / 60) return n;
    return 60;
}

}  // namespace

void idle_pass(bool with_timers, std::int32_t at_most_seconds) {
    const std::int32_t left = seconds_left();
    std::int32_t quiet = std::min(seconds_until_minutes_change(left), at_most_seconds);
    if (with_timers) {
        // The inactivity limit runs out when the idle time passes it (limit + 1), the time
        // left when it falls below 1.
        quiet = std::min(quiet, run.inactivity_limit + 1 - elapsed_seconds(run.last_activity));
        quiet = std::min(quiet, left);
    }
    pc::idle_seconds(static_cast<unsigned>(std::max<std::int32_t>(quiet, 1)));
}

void wait_for_key() {
    for (;;) {
        // A pass is one millisecond; with nothing waiting, the idle wait gives the same
        // result without waking until the pass would see something new. A carrier that is
        // gone already is something the pass sees: no change of it would end the idle wait.
        if (local_key_waiting() ||
            (!run.local_mode && (serial::com_rx_waiting() || !serial::com_carrier_present())))
            pc::delay_ms(1);
        else
            idle_pass();
        check_timers();
        if (input_ready()) return;
    }
}

std::uint8_t get_char() {
    run.last_activity = now_seconds();
    wait_for_key();
    if (local_key_waiting()) return pc::crt::read_key();
    if (input_ready()) return serial::com_read();
    return 0;
}

std::uint8_t next_key() {
    while (!input_ready()) idle_pass();
    return static_cast<std::uint8_t>(records::upper_case(static_cast<char>(get_char())));
}

std::uint8_t ask_yes_no(std::string_view prompt) {
    if (serial::com_carrier_present()) serial::com_clear_rx();
    send_string(prompt);
    std::uint8_t key = 0;
    do {
        key = next_key();
    } while (key != 'Y' && key != 'N');
    send_string(key == 'N' ? "No" : "Yes");
    return key;
}

std::string input_masked_line(std::string_view prompt) {
    run.last_activity = now_seconds();
    send_string(prompt);
    std::string text;
    for (;;) {
        const std::uint8_t key = next_key();
        if (key == kCr && text.size() >= 4) break;
        if (key == kBs && !text.empty()) {
            send_string("\b \b");
            text.pop_back();
        } else if (key >= 32 && key <= 126 && text.size() <= 16) {
            text += static_cast<char>(key);
            send_char(kShadedBlock);
        }
    }
    send_newline();
    return text;
}

}  // namespace console
