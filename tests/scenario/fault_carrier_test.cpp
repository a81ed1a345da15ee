// The caller's carrier lost at every wait of a whole call, in the door's real order of
// phases: the number's confirmation, the phone entry, the screening question, the page pause
// after the callback and the password. Each ends with 12 and its log line, the log flushed
// to its closing lines, the busy file gone and USER.LST as it was, byte for byte. While the
// door dials it reads no input and watches no carrier: a carrier lost after CONNECT is seen
// at the password prompt.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "tests/scenario/door_run.h"
#include "tests/support/callers.h"
#include "tests/support/temp_dir.h"

namespace {

using scenario::DoorRun;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::read_file;

const char* const kUserList = "C:\\BBS\\DATA\\USER.LST";

// The caller approves the callback and hangs up in the dialer's wait after CONNECT: 7 s
// after DTR is back (the reset, the initialisation and the dial; CONNECT at 6 s).
sim::CallScript& hangs_up_after_connect(sim::CallScript& s) {
    return testing_support::approves_the_callback(s)
        .wait_dtr(false)
        .wait_dtr(true)
        .wait(7000)
        .hang_up();
}

struct Case {
    const char* where;
    std::function<void(sim::CallScript&)> caller;  // the caller's steps up to the loss
    const char* last_prompt;  // the door's last prompt before the loss, on the caller's screen
    bool dialed;              // the loss came after the callback's CONNECT
};

TEST(CarrierLost, AtEveryWaitForTheCallerTheDoorEndsWith12AndLeavesTheHostAsItWas) {
    const Case cases[] = {
        {"the number's confirmation",
         [](sim::CallScript& s) { s.expect("? (Y/N) ").wait(2000).hang_up(); },
         "Is this the number your Calling From", false},
        {"the phone entry, half typed",
         [](sim::CallScript& s) {
             s.expect("? (Y/N) ").send("N").expect("#### : ").send("555").wait(300).hang_up();
         },
         "Enter Your Phone Number ###-###-#### : 555-", false},
        {"the screening question",
         [](sim::CallScript& s) {
             testing_support::confirms_the_number(s)
                 .expect("Continue ? (Y/N) ")
                 .wait(1000)
                 .hang_up();
         },
         "Do you want to Continue ? (Y/N) ", false},
        {"the page pause after the callback",
         [](sim::CallScript& s) {
             testing_support::approves_the_callback(s)
                 .expect("Press any Key to Continue")
                 .wait(3000)
                 .hang_up();
         },
         "Press any Key to Continue", true},
        {"the password, half typed",
         [](sim::CallScript& s) {
             testing_support::approves_the_callback(s)
                 .expect("Press any Key to Continue")
                 .send(" ")
                 .expect("Enter Your Password : ")
                 .send("SEC")
                 .wait(200)
                 .hang_up();
         },
         "Enter Your Password : \xB2\xB2\xB2", true},
        // The caller goes during the dialer's wait after CONNECT: the dialer does not look,
        // the password challenge's first wait does.
        {"the dialer's wait after CONNECT", hangs_up_after_connect, nullptr, true},
    };
    for (const Case& c : cases) {
        DoorRun run;
        run.script.dial("123-4567", {"CONNECT 2400"}).dial_delay(1500);
        c.caller(run.script);
        run.build();
        const std::string users_before = read_file(run.host(kUserList));
        const auto r = run.run();
        EXPECT_EQ(r.signal, 0) << c.where << r.stderr_text;
        EXPECT_EQ(r.exit_code, 12) << c.where << r.stderr_text;
        const auto log = scenario::log_body(r.activity_log);
        ASSERT_GE(log.size(), 4u) << c.where;
        EXPECT_THAT(std::vector<std::string>(log.end() - 4, log.end()),
                    ElementsAreArray(scenario::dropped_carrier_lines()))
            << c.where;
        EXPECT_FALSE(r.busy_file_left) << c.where;
        EXPECT_TRUE(read_file(run.host(kUserList)) == users_before) << c.where;
        EXPECT_EQ(r.error_log, "") << c.where;
        if (c.last_prompt != nullptr) {
            EXPECT_THAT(r.transcript, HasSubstr(c.last_prompt)) << c.where;
        }
        if (c.dialed) {
            EXPECT_THAT(r.activity_log, HasSubstr("Final Modem Result=CONNECT 2400\r\n"))
                << c.where;
        } else {
            EXPECT_THAT(r.activity_log, Not(HasSubstr("Started Dialing"))) << c.where;
        }
        EXPECT_THAT(r.activity_log, Not(HasSubstr("Correct PASSWORD"))) << c.where;
    }
}

TEST(CarrierLost, AfterConnectItIsSeenAtThePasswordPromptNotWhileDialing) {
    DoorRun run;
    run.script.dial("123-4567", {"CONNECT 2400"}).dial_delay(1500);
    hangs_up_after_connect(run.script);
    const auto r = run.run();
    EXPECT_EQ(r.exit_code, 12);
    // The dialer finished its road (the reconnection logged after its 3000 ms wait) and the
    // password challenge started before the loss ended the door.
    const auto log = scenario::log_body(r.activity_log);
    const auto reconnected = std::find_if(log.begin(), log.end(), [](const std::string& l) {
        return l.rfind("Call reconnected at ", 0) == 0;
    });
    ASSERT_NE(reconnected, log.end()) << r.activity_log;
    EXPECT_EQ(*(reconnected + 1), "Final Modem Result=CONNECT 2400");
    EXPECT_EQ(*(reconnected + 2), "JOHN SMITH Dropped Carrier on Quorix...");
    // The loss itself came while the dialer waited: the modem's carrier dropped before the
    // door sent the challenge's first byte.
    const std::size_t drop = r.line_events.find("DCD off", r.line_events.find("CONNECT"));
    EXPECT_NE(drop, std::string::npos) << r.line_events;
}

}  // namespace
