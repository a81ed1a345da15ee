#include "console/console_output.h"

#include "console/ansi_local.h"
#include "console/console_input.h"
#include "pc/record/record.h"
#include "pc/bios/bios.h"
#include "pc/crt/crt.h"
#include "pc/scheduler/scheduler.h"
#include "serial/com_driver.h"
#include "session/run.h"

namespace console {

using session::run;

namespace {
constexpr std::string_view kPausePrompt = "Press any Key to Continue";
}

void send_char(std::uint8_t ch) {
    pc::delay_before_output_ms(1);
    if (run.use_ansi)
        ansi_write_local(ch);
    else
        pc::crt::write_char(ch);
    if (!run.local_mode) serial::com_write(ch);
}

void send_string(std::string_view text) {
    for (char c : text) send_char(static_cast<std::uint8_t>(c));
}

void send_newline() {
    if (run.page_line_count < 22 || run.page_pause_off) {
        if (run.page_line_count < 22) ++run.page_line_count;
        send_string("\r\n");
        return;
    }
    press_any_key();
    run.page_line_count = 1;
}

void press_any_key() {
    run.last_activity = now_seconds();
    send_string("\r\n");
    send_string(kPausePrompt);
    wait_for_key();
    get_char();
    pc::record::mark("page-pause");  // the key that ended it is the one before in the record
    send_char(kCr);
    for (std::size_t i = 0; i < kPausePrompt.size(); ++i) send_char(' ');
    send_char(kCr);
}

void set_cursor_shape(std::uint8_t start_line, std::uint8_t end_line) {
    pc::bios::set_cursor_shape(start_line, end_line);
}

void cursor_normal() { set_cursor_shape(6, 7); }
void cursor_hidden() { set_cursor_shape(14, 0); }

void local_write(std::string_view text) { pc::crt::write(text); }
void local_writeln(std::string_view text) { pc::crt::writeln(text); }

}  // namespace console
