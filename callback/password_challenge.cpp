#include "callback/password_challenge.h"

#include <string>

#include "console/console_input.h"
#include "console/console_output.h"
#include "console/status_lines.h"
#include "door/activity_log.h"
#include "pc/crt/crt.h"
#include "pc/exit/exit.h"
#include "pc/record/record.h"
#include "pc/scheduler/scheduler.h"
#include "records/text_utils.h"
#include "serial/com_driver.h"
#include "session/exit_reason.h"
#include "session/run.h"
#include "validation/user_validation.h"

namespace callback {

using console::send_newline;
using console::send_string;
using door::log_line;
using records::number_text;
using session::run;

namespace {

void say(const std::string& line) {
    send_string(line);
    send_newline();
}

void play_scene() {
    const std::string sysop = run.node_status.sysop_name();
    say("Welcome back to " + run.node_status.bbs_name());
    say("Your pitcher for today will be " + sysop + ", " + " Throws HEAT!");
    say("At the plate is " + run.user.real_name() + " a known power hitter!");
    say("The count is \"3 Balls\", \"No Strikes\" with \"2 outs\" in the 9th inning!");
    say("The Bases are loaded and your team is behind by 1 run");
}

}  // namespace

void password_challenge() {
    // What the caller sends from here to the end of the challenge may be the password: the
    // call record has each byte as a byte withheld, and each attempt's outcome. A challenge
    // that ends the door keeps the window open to the end.
    pc::record::withhold_received(true);
    pc::crt::clrscr();
    pc::crt::window(1, 3, 80, 23);
    // Whatever the modem or the caller sent while the call was made is dropped.
    serial::com_clear_rx();
    serial::com_clear_tx();
    pc::delay_ms(run.baud_rate > 9600 ? 500 : 4000);
    console::send_char(console::kFf);  // clears the caller's screen
    console::draw_status_lines();
    send_newline();
    play_scene();

    do {
        run.entered_password =
            session::cut(console::input_masked_line("Enter Your Password : "), 16);
        send_newline();
        if (run.entered_password == run.user.password()) {
            log_line("Correct PASSWORD entered");  // never the password itself
            run.password_ok = true;
        } else {
            ++run.strikes;
        }
        pc::record::mark("password", run.password_ok ? "right" : "wrong");
        if (run.password_ok) {
            send_string("HOME RUN the crowd goes WILD!");
        } else {
            send_string("Incorrect Password Entered - Strike " + number_text(run.strikes));
            log_line("Incorrect Password Attempt #" + number_text(run.strikes));
            send_newline();
        }
        if (run.strikes == 2 && !run.password_ok)
            send_string("Your Coach YELLS, Wake up, 3 Balls / 2 Strikes, The Game Rides on You!!!");
        send_newline();
    } while (!run.password_ok && run.strikes < 3);

    if (run.strikes >= 3) {
        send_string(run.node_status.sysop_name() + " just retired you to save the game for " +
                    run.node_status.bbs_name());
        if (run.config.hangup_type_has(records::Hangup::bad_pw_only) ||
            run.config.hangup_type_has(records::Hangup::bad_pw_or_ld))
            run.hang_up_on_exit = true;
        session::terminate(session::ExitReason::bad_password);
    }
    pc::record::withhold_received(false);
    validation::validate_user();
}

}  // namespace callback
