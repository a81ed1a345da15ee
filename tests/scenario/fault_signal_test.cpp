// SIGTERM and SIGHUP, as a BBS's watchdog or a hung-up terminal sends them, at every phase
// of a whole call: the start-up's opening screen, the phone entry, the screening question,
// the dialing, the password and validation. Each takes the exit road with 255: the signal
// named in the activity log, the closing lines written out, the busy file gone, the caller
// told where they go.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include "pc/clock/clock.h"
#include "pc/devices/devices.h"
#include "sim/sim_line.h"
#include "tests/scenario/door_run.h"
#include "tests/support/callers.h"

namespace {

using scenario::DoorRun;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

// Raises a signal in the door's own process once the door has sent `text` down COM2 (any
// byte: the caller's screen or the modem's commands) and `after_ms` more have passed.
class SignalWhen : public pc::Device {
public:
    SignalWhen(int signo, std::string text, unsigned after_ms)
        : signo_(signo), text_(std::move(text)), after_us_(pc::Micros{after_ms} * 1000) {}
    pc::Micros next_due() const override {
        if (fired_) return pc::kNever;
        if (armed_at_ >= 0) return armed_at_ + after_us_;
        return last_look_ + 1000;  // look at what was sent once a millisecond
    }
    void service(pc::Micros now, bool) override {
        if (fired_) return;
        last_look_ = now;
        if (armed_at_ < 0) {
            const sim::SimLine* line = sim::sim_line(2);
            if (text_.empty() || (line != nullptr && line->sent().find(text_) != std::string::npos))
                armed_at_ = now;
        }
        if (armed_at_ >= 0 && now >= armed_at_ + after_us_) {
            fired_ = true;
            std::raise(signo_);
        }
    }

private:
    int signo_;
    std::string text_;
    pc::Micros after_us_;
    pc::Micros armed_at_ = -1;
    pc::Micros last_look_ = 0;
    bool fired_ = false;
};

struct Phase {
    const char* name;
    const char* sent;     // the door has sent this ...
    unsigned after_ms;    // ... and this much later the signal comes
    const char* not_yet;  // what the caller never sees, since the signal came first
    const char* logged;   // a line the phase has logged before the signal, or nullptr
};

TEST(Signals, AtEveryPhaseTheDoorTakesTheExitRoadWith255) {
    const Phase phases[] = {
        {"start-up (the opening screen)", "", 5, "Is this the number", nullptr},
        {"phone entry", "#### : ", 500, "Please Wait, Verifying", nullptr},
        {"screening", "Continue ? (Y/N) ", 500, "ATDT", nullptr},
        {"dialing", "ATDT", 500, "Welcome back", "Started Dialing 123-4567"},
        {"the password", "Enter Your Password : ", 500, "HOME RUN", "Final Modem Result="},
        {"validation", "HOME RUN the crowd goes WILD!", 30, "Your security level is now 50",
         "Correct PASSWORD entered"},
    };
    for (const int signo : {SIGTERM, SIGHUP}) {
        const std::string name = signo == SIGTERM ? "SIGTERM" : "SIGHUP";
        for (const Phase& p : phases) {
            const std::string what = name + " at " + p.name;
            DoorRun run;
            run.args[0] = "115200";
            run.script.dial("123-4567", {"CONNECT 2400"}).dial_delay(1500);
            if (p.sent == std::string("#### : ")) {
                run.script.expect("? (Y/N) ").send("N").expect("#### : ").send("555");
            } else {
                testing_support::approves_the_callback(run.script);
                run.script.expect("Press any Key to Continue").send(" ");
                run.script.expect("Enter Your Password : ").wait(2000).send("SECRET\r");
            }
            run.at_power_up = [&p, signo] {
                static std::unique_ptr<SignalWhen> device;
                device = std::make_unique<SignalWhen>(signo, p.sent, p.after_ms);
                pc::attach_device(device.get());
            };
            const auto r = run.run();
            EXPECT_EQ(r.signal, 0) << what << r.stderr_text;
            EXPECT_EQ(r.exit_code, 255) << what << r.stderr_text;
            const auto log = scenario::log_body(r.activity_log);
            ASSERT_GE(log.size(), 4u) << what;
            EXPECT_THAT(std::vector<std::string>(log.end() - 4, log.end()),
                        ElementsAreArray({"Quorix was stopped by " + name + " (exit code 255)",
                                          std::string("Returning user to KIV MAINMENU"),
                                          scenario::kHyphens, std::string(" ")}))
                << what;
            EXPECT_FALSE(r.busy_file_left) << what;
            EXPECT_EQ(r.error_log, "") << what;
            EXPECT_THAT(r.transcript, HasSubstr("Returning you to The Friendly Fox BBS")) << what;
            if (p.sent[0] != '\0') {
                EXPECT_THAT(r.transcript, HasSubstr(p.sent)) << what;
            }
            EXPECT_THAT(r.transcript, Not(HasSubstr(p.not_yet))) << what;
            if (p.logged != nullptr) {
                EXPECT_THAT(r.activity_log, HasSubstr(p.logged)) << what;
            }
        }
    }
}

}  // namespace
