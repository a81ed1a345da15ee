// The callback dialer against the modem model in virtual time: the modem dialogue byte for
// byte with its waits, the results in words and numbers, the attempts, the sysop's keys,
// and the dial screen as the sysop sees it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "pc/bios/bios.h"
#include "pc/clock/clock.h"
#include "pc/devices/devices.h"
#include "pc/video/video.h"
#include "sim/sim_line.h"
#include "tests/scenario/door_run.h"
#include "tests/support/callers.h"
#include "tests/support/temp_dir.h"

namespace {

using scenario::DoorRun;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::answers_the_callback;
using testing_support::approves_the_callback;
using testing_support::occurrences;
namespace bios = pc::bios;

// The machine time of the first line event holding the text at or after `from` ms; -1
// when there is none.
long event_ms(const std::string& events, const std::string& text, long from = 0) {
    std::istringstream in(events);
    std::string line;
    while (std::getline(in, line)) {
        const long ms = std::stol(line);
        if (ms >= from && line.find(text) != std::string::npos) return ms;
    }
    return -1;
}

TEST(Dialer, TheModemDialogueByteForByteWithItsWaits) {
    DoorRun run;
    testing_support::makes_the_typical_call(run.script);
    const auto r = run.run();
    EXPECT_EQ(r.exit_code, 0);
    // What the modem got after the caller's "Yes": the reset, the initialisation, the dial.
    EXPECT_THAT(r.transcript, HasSubstr("Do you want to Continue ? (Y/N) Yes"
                                        "ATH1\rATM1X4V1S0=0H0\rATDT123-4567\r\n"));
    const std::string& e = r.line_events;
    const long off = event_ms(e, "DTR off");
    const long on = event_ms(e, "DTR on", off);
    const long ath1 = event_ms(e, "command: ATH1", on);
    const long init = event_ms(e, "command: ATM1X4V1S0=0H0", ath1);
    const long dial = event_ms(e, "command: ATDT123-4567", init);
    const long connect = event_ms(e, "result: CONNECT 2400", dial);
    ASSERT_GT(off, 0) << e;
    ASSERT_GT(connect, 0) << e;
    // At 2400 bit/s a character takes 4.17 ms: a command is complete its length later.
    EXPECT_EQ(on - off, 500) << "DTR is dropped for half a second";
    EXPECT_NEAR(ath1 - on, 500 + 5 * 4.17, 1.5) << "ATH1 half a second after DTR is back";
    EXPECT_NEAR(init - ath1, 2000 + 15 * 4.17 - 5 * 4.17, 1.5) << "the line kept busy 2 s";
    EXPECT_NEAR(dial - init, 1000 + 13 * 4.17 - 15 * 4.17, 1.5) << "a second for the OK";
    EXPECT_EQ(connect - dial, 1000) << "the modem's ring time";
    EXPECT_THAT(r.activity_log, HasSubstr("Started Dialing 123-4567 at 10:00:02 hours\r\n"
                                          "Call reconnected at 10:00:11 hours.\r\n"
                                          "Final Modem Result=CONNECT 2400\r\n"));
}

TEST(Dialer, ModemAnswersAsATable) {
    const struct {
        const char* what;
        int attempts;
        std::vector<std::vector<std::string>> dials;  // the results of each dial in turn
        int exit_code;
        std::size_t dials_made;
        std::vector<std::string> log;  // lines the log holds, in this order
    } cases[] = {
        {"five NO CARRIER give five dials",
         5,
         {{"NO CARRIER"},
          {"NO CARRIER"},
          {"NO CARRIER"},
          {"NO CARRIER"},
          {"NO CARRIER"},
          {"CONNECT 2400"}},
         16,
         5,
         {"Dial Attempts Exceeded without a CONNECT!",
          "Dialing Attempts [5] expired before reconnection..."}},
        {"one attempt and BUSY",
         1,
         {{"BUSY"}, {"CONNECT 2400"}},
         16,
         1,
         {"Dialing Attempts [1] expired before reconnection..."}},
        {"CONNECT 2400 connects",
         5,
         {{"CONNECT 2400"}},
         0,
         1,
         {"Final Modem Result=CONNECT 2400", "Correct PASSWORD entered"}},
        // The carrier rises with the result, and the door tests the carrier before the number.
        {"numeric 10 connects",
         5,
         {{"10"}},
         0,
         1,
         {"Dial Attempt #1 Modem Result=Quorix Carrier Detect",
          "<Error reading the Modem Result but a carrier has been detected>",
          "Correct PASSWORD entered"}},
        {"numeric 3 fails",
         2,
         {{"3"}, {"3"}, {"CONNECT 2400"}},
         16,
         2,
         {"Dial Attempt #1 Modem Result=3", "Dial Attempt #2 Modem Result=3",
          "Dialing Attempts [2] expired before reconnection..."}},
        {"a carrier without CONNECT takes the error-line path",
         5,
         {{"1"}},
         0,
         1,
         {"Dial Attempt #1 Modem Result=Quorix Carrier Detect", "Call reconnected at ",
          "<Error reading the Modem Result but a carrier has been detected>",
          "Correct PASSWORD entered"}},
        {"RING moves on from the first attempt, not from the second",
         5,
         {{"RING"}, {"RING"}, {"CONNECT 2400"}},
         0,
         3,
         {"Dial Attempt #1 Modem Result=RING", "Dial Attempt #1 Modem Result=RING",
          "Dial Attempt #2 Modem Result=CONNECT 2400"}},
        {"RINGING reads on without redialing",
         5,
         {{"RINGING", "CONNECT 2400"}},
         0,
         1,
         {"Dial Attempt #1 Modem Result=CONNECT 2400", "Final Modem Result=CONNECT 2400"}},
        {"ERROR and OK count as no attempt",
         2,
         {{"ERROR"}, {"OK"}, {"NO CARRIER"}, {"BUSY"}},
         16,
         3,
         {"Dial Attempt #1 Modem Result=ERROR", "Dial Attempt #1 Modem Result=OK",
          "Dial Attempt #2 Modem Result=NO CARRIER"}},
    };
    for (const auto& c : cases) {
        DoorRun run;
        run.bbs.config.set("dial_attempts", std::to_string(c.attempts));
        run.bbs.config.set("log_level", "2");
        approves_the_callback(run.script);
        // A modem takes some seconds to answer a dial: longer than the door's 2 s after it.
        run.script.dial_delay(5000);
        for (const auto& results : c.dials) run.script.dial("123-4567", results);
        answers_the_callback(run.script);
        const auto r = run.run();
        EXPECT_EQ(r.exit_code, c.exit_code) << c.what;
        EXPECT_EQ(occurrences(r.transcript, "ATDT123-4567\r\n"), c.dials_made) << c.what;
        std::size_t from = 0;
        for (const std::string& line : c.log) {
            const std::size_t at = r.activity_log.find(line, from);
            EXPECT_NE(at, std::string::npos) << c.what << ": " << line << "\n" << r.activity_log;
            if (at != std::string::npos) from = at + line.size();
        }
        EXPECT_THAT(r.activity_log, Not(HasSubstr("RINGING"))) << c.what;
        EXPECT_THAT(r.activity_log, Not(HasSubstr("SECRET"))) << c.what;
    }
}

// A run whose modem answers every dial NO CARRIER five seconds after it, with the local keys
// given; the caller approves the callback. Attempts follow about every 9.2 s from 2.4 s on
// (the dial near 4.1 s into an attempt, its result at 9.1 s).
void dialing_with_keys(DoorRun& run, int attempts, std::vector<DoorRun::LocalKey> keys) {
    run.bbs.config.set("dial_attempts", std::to_string(attempts));
    approves_the_callback(run.script).dial_delay(5000).dial("*", {"NO CARRIER"});
    run.local_keys = std::move(keys);
}

TEST(Dialer, TheSysopsKeys) {
    const std::uint16_t f7 = bios::key_f(7), f8 = bios::key_f(8), f1 = bios::key_f(1);
    const std::uint16_t esc = bios::kKeyEscape;
    const struct {
        const char* what;
        int attempts;
        std::vector<DoorRun::LocalKey> keys;
        int exit_code;
        std::size_t dials;
        const char* log;
    } cases[] = {
        {"F7 four times in attempt 2 of 5 leaves 2",
         5,
         {{15000, f7}, {15100, f7}, {15200, f7}, {15300, f7}},
         16,
         2,
         "Dialing Attempts [2] expired before reconnection..."},
        {"F8 in attempt 3 of 3 allows a fourth",
         3,
         {{25000, f8}},
         16,
         4,
         "Dialing Attempts [4] expired before reconnection..."},
        {"the letter a acts as F7",
         5,
         {{15000, bios::key_code_for_char('a')},
          {15100, bios::key_code_for_char('A')},
          {15200, bios::key_code_for_char('a')}},
         16,
         2,
         "Dialing Attempts [2] expired before reconnection..."},
        {"ESC while a result is awaited takes effect at the result",
         5,
         {{9000, esc}},
         18,
         1,
         "SysOp Aborted Callback by pressing the [ESC] key..."},
        {"a second ESC withdraws the abort",
         2,
         {{9000, esc}, {9500, esc}},
         16,
         2,
         "Dialing Attempts [2] expired before reconnection..."},
        {"ESC before the dial ends dialing at once",
         5,
         {{3000, esc}},
         18,
         0,
         "SysOp Aborted Callback by pressing the [ESC] key..."},
        // Pressed in the seconds after the dial, before the wait for its result began: no
        // result is waited for, and a second ESC comes too late to withdraw it.
        {"ESC right after the first dial ends dialing without waiting for a result",
         5,
         {{7000, esc}, {9500, esc}},
         18,
         1,
         "SysOp Aborted Callback by pressing the [ESC] key..."},
        {"ESC right after a later dial ends dialing on the result in hand",
         5,
         {{16200, esc}},
         18,
         2,
         "SysOp Aborted Callback by pressing the [ESC] key..."},
        {"ESC while F1 restarts an attempt ends dialing without a result in hand",
         5,
         {{9000, f1}, {9800, esc}},
         18,
         1,
         "SysOp Aborted Callback by pressing the [ESC] key..."},
        {"F1 with an abort pending ends dialing at once",
         5,
         {{9000, esc}, {9500, f1}},
         18,
         1,
         "SysOp Aborted Callback by pressing the [ESC] key..."},
        {"F1 recycles the modem in the same attempt",
         2,
         {{9000, f1}},
         16,
         3,
         "Dialing Attempts [2] expired before reconnection..."},
    };
    for (const auto& c : cases) {
        DoorRun run;
        dialing_with_keys(run, c.attempts, c.keys);
        const auto r = run.run();
        EXPECT_EQ(r.exit_code, c.exit_code) << c.what;
        EXPECT_EQ(occurrences(r.transcript, "ATDT123-4567\r\n"), c.dials) << c.what;
        EXPECT_THAT(r.activity_log, HasSubstr(c.log)) << c.what;
        if (c.exit_code == 18) {
            EXPECT_THAT(r.activity_log, Not(HasSubstr("Dial Attempts Exceeded"))) << c.what;
        }
    }
}

TEST(Dialer, AnAbortAskedForDuringTheWaitWaitsForAResultPastControlBytes) {
    // The modem's first answer holds nothing printable (a line end alone); its NO CARRIER
    // comes five seconds later. ESC pressed in the wait takes effect at that result.
    DoorRun run;
    run.bbs.config.set("log_level", "2");
    approves_the_callback(run.script).dial_delay(3000).dial("*", {"", "NO CARRIER"});
    run.local_keys = {{9000, bios::kKeyEscape}};
    const auto r = run.run();
    EXPECT_EQ(r.exit_code, 18);
    EXPECT_EQ(occurrences(r.transcript, "ATDT123-4567\r\n"), 1u);
    EXPECT_THAT(r.activity_log, HasSubstr("SysOp Aborted Callback by pressing the [ESC] key..."));
    // The result was read (and judged no further than the abort): the modem's words are not
    // logged as an attempt, and no second dial followed.
    EXPECT_THAT(r.activity_log, Not(HasSubstr("Dial Attempt #")));
    EXPECT_NE(event_ms(r.line_events, "result: NO CARRIER"), -1) << r.line_events;
}

// At a moment of machine time, the modem's DSR and CTS drop (the modem switched off, or
// the line to it cut), or one of them alone.
class ModemLinesDrop : public pc::Device {
public:
    ModemLinesDrop(unsigned at_ms, bool dsr, bool cts, unsigned back_after_ms)
        : at_(pc::Micros{at_ms} * 1000), dsr_(dsr), cts_(cts), back_(back_after_ms * 1000) {}
    pc::Micros next_due() const override {
        if (!dropped_) return at_;
        return back_ > 0 && !restored_ ? at_ + back_ : pc::kNever;
    }
    void service(pc::Micros now, bool) override {
        sim::SimLine* line = sim::sim_line(2);
        if (!dropped_ && now >= at_) {
            dropped_ = true;
            if (dsr_) line->set_dsr(false);
            if (cts_) line->set_cts(false);
        } else if (dropped_ && back_ > 0 && !restored_ && now >= at_ + back_) {
            restored_ = true;
            line->set_dsr(true);
            line->set_cts(true);
        }
    }

private:
    pc::Micros at_;
    bool dsr_, cts_;
    pc::Micros back_;  // 0: the lines stay down
    bool dropped_ = false;
    bool restored_ = false;
};

TEST(Dialer, AModemThatGoesAwayEndsTheCallbackAsALostCarrier) {
    // The first attempt: DTR off at 2.5 s and on at 3.0 s, ATH1 at 3.5 s, the init string at
    // 5.5 s, the dial at 6.5 s, the wait for its result from 8.5 s, NO CARRIER at 11.5 s.
    const struct {
        const char* what;
        unsigned at_ms;
        std::vector<std::string> results;
        const char* last_command;  // the last command the modem got; nothing after it
    } cases[] = {
        {"while DTR is down", 2800, {"NO CARRIER"}, "Do you want to Continue ? (Y/N) Yes"},
        {"in the two seconds after ATH1", 4500, {"NO CARRIER"}, "ATH1\r"},
        {"after the init string", 6000, {"NO CARRIER"}, "ATM1X4V1S0=0H0\r"},
        {"after the dial", 7500, {"NO CARRIER"}, "ATDT123-4567\r\n"},
        {"in the wait for a result", 10000, {"NO CARRIER"}, "ATDT123-4567\r\n"},
        {"in the wait for a silent modem", 60000, {}, "ATDT123-4567\r\n"},
        {"in the three seconds after CONNECT", 13000, {"CONNECT 2400"}, "ATDT123-4567\r\n"},
    };
    for (const auto& c : cases) {
        DoorRun run;
        approves_the_callback(run.script).dial_delay(5000);
        if (c.results.empty())
            run.script.silent();
        else
            run.script.dial("123-4567", c.results);
        run.at_power_up = [&c] {
            static std::unique_ptr<ModemLinesDrop> device;
            device = std::make_unique<ModemLinesDrop>(c.at_ms, true, true, 0);
            pc::attach_device(device.get());
        };
        const auto r = run.run();
        EXPECT_EQ(r.exit_code, 12) << c.what;
        const auto log = scenario::log_body(r.activity_log);
        ASSERT_GE(log.size(), 4u) << c.what;
        EXPECT_EQ(std::vector<std::string>(log.end() - 4, log.end()),
                  scenario::dropped_carrier_lines())
            << c.what << "\n"
            << r.activity_log;
        // The line before the reason's names what happened: the modem went away.
        EXPECT_EQ(log.end()[-5], "COM2: the modem went away (DSR and CTS dropped)") << c.what;
        EXPECT_THAT(r.error_log, HasSubstr("COM2: the modem went away (DSR and CTS dropped)\r\n"))
            << c.what;
        EXPECT_THAT(r.activity_log, Not(HasSubstr("Call reconnected"))) << c.what;
        EXPECT_FALSE(r.busy_file_left) << c.what;
        // The dialer went no further: nothing reached the modem after the lines dropped.
        const std::size_t last = r.transcript.rfind(c.last_command);
        ASSERT_NE(last, std::string::npos) << c.what << "\n" << r.transcript;
        EXPECT_EQ(r.transcript.substr(last + std::string(c.last_command).size()), "") << c.what;
    }
}

TEST(Dialer, AModemThatDropsOnlyDsrOrCtsForAMomentIsStillThere) {
    // A modem that drops DSR when it hangs up (AT&S1), or holds CTS back for a moment for
    // flow control, is no modem that has gone: dialing goes on to its end.
    const struct {
        const char* what;
        bool dsr, cts;
        unsigned back_after_ms;  // 0: stays down
    } cases[] = {
        {"DSR down from the hang-up on", true, false, 0},
        {"CTS held back for a moment", false, true, 200},
    };
    for (const auto& c : cases) {
        DoorRun run;
        run.bbs.config.set("dial_attempts", "2");
        approves_the_callback(run.script).dial_delay(5000).dial("*", {"NO CARRIER"});
        run.at_power_up = [&c] {
            static std::unique_ptr<ModemLinesDrop> device;
            device = std::make_unique<ModemLinesDrop>(2600, c.dsr, c.cts, c.back_after_ms);
            pc::attach_device(device.get());
        };
        const auto r = run.run();
        EXPECT_EQ(r.exit_code, 16) << c.what;
        EXPECT_EQ(occurrences(r.transcript, "ATDT123-4567\r\n"), 2u) << c.what;
    }
}

TEST(Dialer, MoreAndLessTimeMoveTheMinutesUsedThatValidationWrites) {
    DoorRun run;
    testing_support::makes_the_typical_call(run.script).dial_delay(5000);
    const std::uint16_t f2 = bios::key_f(2), f3 = bios::key_f(3);
    run.local_keys = {{5000, f2}, {5100, f2}, {5200, f3}, {5300, bios::key_code_for_char('<')}};
    run.snapshots_at_ms = {8000};
    const auto r = run.run();
    EXPECT_EQ(r.exit_code, 0);
    // 45 minutes, 5 + 5 - 5 + 5 more, 8 seconds gone.
    EXPECT_THAT(r.snapshots[0], HasSubstr("Timeleft = 54 Minutes"));
    const std::string users = testing_support::read_file(run.host("C:\\BBS\\DATA\\USER.LST"));
    const std::size_t at = 123 * 585 + 482;
    ASSERT_GT(users.size(), at + 1);
    const int minutes_used =
        static_cast<unsigned char>(users[at]) | static_cast<unsigned char>(users[at + 1]) << 8;
    EXPECT_EQ(minutes_used, 15 - 10) << "the sample's 15, 10 minutes given back";
}

TEST(Dialer, TheStatusRowsStayCurrentWhileASilentModemIsWaitedFor) {
    DoorRun run;
    approves_the_callback(run.script).silent();
    run.local_keys = {{120000, bios::kKeyEscape}, {121000, bios::key_f(1)}};
    run.snapshots_at_ms = {30000, 119000};
    const auto r = run.run();
    EXPECT_EQ(r.exit_code, 18);
    EXPECT_EQ(occurrences(r.transcript, "ATDT123-4567\r\n"), 1u);
    EXPECT_THAT(r.snapshots[0], HasSubstr("Timeleft = 44 Minutes"));
    EXPECT_THAT(r.snapshots[1], HasSubstr("Timeleft = 43 Minutes"));
    EXPECT_THAT(r.snapshots[1], HasSubstr("Dialing Attempt 1 of 5 "));
}

// A row of code page 437 bytes as the sysop's terminal shows it.
std::string shown(const std::string& cp437) {
    std::string out;
    for (const char c : cp437) out += pc::video::cp437_to_utf8(static_cast<std::uint8_t>(c));
    return out;
}

TEST(Dialer, TheDialScreenAsTheSysopSeesIt) {
    DoorRun run;
    approves_the_callback(run.script).silent();
    run.local_keys = {{9000, bios::kKeyEscape}, {9100, bios::key_f(1)}};
    run.snapshots_at_ms = {6000};
    const auto r = run.run();
    ASSERT_EQ(r.exit_code, 18);
    std::vector<std::string> rows;
    std::istringstream in(r.snapshots[0]);
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    ASSERT_EQ(rows.size(), 25u);
    const std::string shade(1, '\xB1'), light(1, '\xB0');
    auto fill = [](int n, char c) { return std::string(static_cast<std::size_t>(n), c); };
    EXPECT_EQ(rows[0], shown(fill(80, '\xB1')));
    EXPECT_EQ(rows[1],
              shown(fill(3, '\xB1') + "\xD5" + fill(71, '\xCD') + "\xB8" + fill(4, '\xB1')));
    EXPECT_EQ(rows[2], shown(fill(3, '\xB1') +
                             "\xB3   Quorix v1.0a1 \"Wide BETA\" - Callback Phone "
                             "Checker for KIV v2.6c1   \xB3" +
                             light + fill(3, '\xB1')));
    EXPECT_EQ(rows[7],
              shown(fill(5, '\xB1') + "\xB3 Preparing Modem For Dial Sequence... Attempt #1 of 5" +
                    fill(14, ' ') + "\xB3" + light + fill(5, '\xB1')));
    EXPECT_EQ(rows[11], shown(fill(5, '\xB1') + "\xD5\xCD\xB5 Modem Feedback \xC6" +
                              fill(48, '\xCD') + "\xB8" + fill(6, '\xB1')));
    EXPECT_EQ(rows[12],
              shown(fill(5, '\xB1') + "\xB3" + fill(67, ' ') + "\xB3" + light + fill(5, '\xB1')))
        << "no result yet";
    EXPECT_EQ(rows[18], shown(fill(5, '\xB1') +
                              "\xB3[F1]=Recycle Modem    [F2]=More Time    [F7]=Subtract 1 Dial "
                              "Attempt\xB3" +
                              fill(5, '\xB1')));
    EXPECT_EQ(rows[22],
              "John Smith of Springfield, Il at 123-4567" + fill(28, ' ') + fill(6, ' ') + "COM2 ");
    EXPECT_EQ(rows[23], "SL=10 DSL=10  Timeleft = 44 Minutes" + fill(14, ' ') + fill(8, ' ') +
                            "Dialing Attempt 1 of 5 ");
    EXPECT_THAT(rows[24], HasSubstr("Quorix - callback verification for KIV bulletin boards"));
}

}  // namespace
