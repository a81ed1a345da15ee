/*
 * Composes the sysop's status rows from the shared run state and stores them in the text screen's
 * cells. Both drawing functions read run afresh and keep nothing between calls, so a changed user,
 * port or time shows only after the next draw. Each row is built as one string 80 columns wide,
 * from a left and a right field or centred, and goes out through write_status_text.
 */
#include "console/status_lines.h"

#include "console/console_input.h"
#include "console/screen_display.h"
#include "pc/memory/memory.h"
#include "pc/video/cell_writer.h"
#include "records/text_utils.h"
#include "session/run.h"

namespace console {

using session::run;

namespace {

using records::center_text;
using records::number_text;
using records::pad_left;
using records::pad_right;

constexpr std::string_view kBanner = " Quorix v1.0a1 \"Velmorant\" for KIV v2.6c1";
constexpr std::string_view kSecondBanner = " Callback Verification - Sysop Status Display ";

}  // namespace

void write_status_text(std::uint8_t column, std::uint8_t row, std::uint8_t attr,
                       std::string_view text) {
    pc::video::put_text(pc::text_segment(), pc::video::cell_offset(column, row), text, attr);
}

// The division drops the rest: 119 seconds give 1, and 59 give 0 although the caller still has
// time.
std::int16_t minutes_left() { return static_cast<std::int16_t>(seconds_left() / 60); }

void draw_status_lines() {
    const auto& u = run.user;
    // The two widths must add up to 80 (44 + 36): less would leave old cells at the right edge,
    // more would run on into row 25.
    write_status_text(1, 24, kCallerRowAttr,
                      pad_right(proper_case(u.real_name()) + " #" + number_text(run.user_number) +
                                    "  SL=" + number_text(u.security_level()) +
                                    " DSL=" + number_text(u.download_security_level()),
                                44) +
                          pad_left("Calling from: " + run.dial_number, 36));
    write_status_text(
        1, 25, kCallerRowAttr,
        pad_right("Online Time Left : " + number_text(minutes_left()) + " Minutes ", 31) +
            pad_left("Connected on COM" + number_text(run.com_port) + " at " +
                         number_text(run.baud_rate) + " Baud",
                     49));
    write_status_text(1, 1, kBannerRowAttr, center_text(kBanner, ' ', 80));
    write_status_text(1, 2, kBannerRowAttr, center_text(kSecondBanner, ' ', 80));
}

// Row 24 is also drawn by draw_status_lines, so the later call owns it; rows 1, 2 and 25 stay
// untouched here.
void draw_dial_status_lines() {
    const auto& u = run.user;
    // 69 + 11 columns; the blank after the port number keeps column 80 empty.
    write_status_text(1, 23, kCallerRowAttr,
                      pad_right(proper_case(u.real_name()) + " of " + proper_case(u.location()) +
                                    " at " + run.dial_number,
                                69) +
                          pad_left("COM" + number_text(run.com_port) + " ", 11));
    write_status_text(1, 24, kCallerRowAttr,
                      pad_right("SL=" + number_text(u.security_level()) +
                                    " DSL=" + number_text(u.download_security_level()) +
                                    "  Timeleft = " + number_text(minutes_left()) + " Minutes",
                                49) +
                          pad_left("Dialing Attempt " + number_text(run.dial_attempt) + " of " +
                                       number_text(run.config.dial_attempts()) + " ",
                                   31));
}

}  // namespace console
