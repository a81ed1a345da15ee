// The modem model on its own, given the time by the test as a host gives it: commands and
// their echo, dials answered from the script, results in words and numbers, and the caller
// behind the modem across a callback.
#include "sim/hayes_modem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using pc::Micros;
using sim::CallScript;
using sim::HayesModem;

constexpr Micros kMs = 1000;
constexpr Micros kChar = 4167;  // 10 bits at 2400 bit/s

class Modem : public ::testing::Test {
protected:
    void make(CallScript call) {
        modem_ =
            std::make_unique<HayesModem>(std::move(call), [this](Micros at, const std::string& t) {
                log_.push_back(std::to_string(at / kMs) + " " + t);
            });
        modem_->set_dtr_rts(now_, true, true);
        modem_->set_format(now_, 2400, {});
        modem_->start(now_);
    }
    // The program's bytes, all at the present time.
    void program_sends(std::string_view bytes) {
        for (const char c : bytes) modem_->from_program(now_, static_cast<std::uint8_t>(c));
    }
    // Gives the model the time up to t, stopping wherever it asked to be woken.
    void run_to(Micros t) {
        for (Micros due; (due = modem_->next_due()) <= t;) {
            now_ = std::max(now_, due);
            modem_->advance(now_);
            arrived_.push_back({now_, take()});
        }
        now_ = t;
        modem_->advance(now_);
    }
    std::string take() { return std::exchange(modem_->to_program(), {}); }
    // Everything the model sent since the last look, at whatever time.
    std::string received() {
        std::string all;
        for (const Arrived& a : arrived_) all += a.bytes;
        arrived_.clear();
        return all + take();
    }
    // DTR down and up again, as the dialer busies the modem out; what it sent is dropped.
    void busy_out() {
        modem_->set_dtr_rts(now_, false, true);
        run_to(now_ + 500 * kMs);
        modem_->set_dtr_rts(now_, true, true);
        take();
        arrived_.clear();
    }
    bool logged(const std::string& text) const {
        for (const std::string& line : log_)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    struct Arrived {
        Micros at;
        std::string bytes;
    };
    std::unique_ptr<HayesModem> modem_;
    Micros now_ = 0;
    std::vector<std::string> log_;
    std::vector<Arrived> arrived_;  // what run_to() took, with the time
};

TEST_F(Modem, CommandsAreEchoedAndAnswered) {
    const struct {
        const char* what;
        const char* sent;
        const char* answer;
    } cases[] = {
        {"AT", "AT\r", "AT\r\r\nOK\r\n"},
        {"an init string", "ATM1X4V1S0=0H0\r", "ATM1X4V1S0=0H0\r\r\nOK\r\n"},
        {"lower case, & settings, S registers", "at&c1&d2s7=60\r", "at&c1&d2s7=60\r\r\nOK\r\n"},
        {"off hook, on hook", "ATH1\rATH0\r", "ATH1\r\r\nOK\r\nATH0\r\r\nOK\r\n"},
        {"ATE0 stops the echo", "ATE0\rAT\r", "ATE0\r\r\nOK\r\n\r\nOK\r\n"},
        {"ATV0 answers in numbers", "ATV0\rAT\r", "ATV0\r0\rAT\r0\r"},
        {"ATZ brings both back", "ATE0V0\rATZ\rAT\r", "ATE0V0\r0\r\r\nOK\r\nAT\r\r\nOK\r\n"},
        {"a line without AT is only echoed", "hello\r\n", "hello\r\n"},
        {"backspace edits the line", "AX\bT\r", "AX\bT\r\r\nOK\r\n"},
        {"a number too long for a register", "ATS7=99999999999999\r",
         "ATS7=99999999999999\r\r\nOK\r\n"},
    };
    for (const auto& c : cases) {
        make({});
        busy_out();
        program_sends(c.sent);
        EXPECT_EQ(take(), c.answer) << c.what;
    }
    EXPECT_TRUE(logged("off hook"));
    EXPECT_TRUE(logged("on hook"));
}

TEST_F(Modem, DialsAreAnsweredFromTheScriptDialDelayApart) {
    CallScript call;
    call.dial("555-1234", {"BUSY"})
        .dial("5551234", {"RINGING", "CONNECT 2400"})
        .dial("*", {"NO ANSWER"})
        .dial_delay(100);
    make(std::move(call));
    const struct {
        const char* command;
        std::vector<std::string> results;  // 100 ms apart, the first 100 ms after the dial
        bool carrier;
    } cases[] = {
        {"ATDT5551234\r", {"\r\nBUSY\r\n"}, false},
        {"ATDP 555-1234\r", {"\r\nRINGING\r\n", "\r\nCONNECT 2400\r\n"}, true},
        {"ATDT5551234\r", {"\r\nNO ANSWER\r\n"}, false},  // numbered entries used up
        {"ATDT999\r", {"\r\nNO ANSWER\r\n"}, false},      // any number, every time
    };
    for (const auto& c : cases) {
        busy_out();
        program_sends(c.command);
        EXPECT_EQ(take(), c.command) << "the echo";
        const Micros dialed = now_;
        run_to(now_ + 1000 * kMs);
        ASSERT_EQ(arrived_.size(), c.results.size()) << c.command;
        for (std::size_t i = 0; i < arrived_.size(); ++i) {
            EXPECT_EQ(arrived_[i].bytes, c.results[i]) << c.command;
            EXPECT_EQ(arrived_[i].at - dialed, Micros(i + 1) * 100 * kMs) << c.command;
        }
        EXPECT_EQ(modem_->lines().dcd, c.carrier) << c.command;
        EXPECT_EQ(modem_->online(), c.carrier) << c.command;
    }

    make({});
    busy_out();
    program_sends("ATDT1\r");
    run_to(now_ + 2000 * kMs);
    EXPECT_EQ(received(), "ATDT1\r\r\nNO CARRIER\r\n") << "no entry at all";
}

TEST_F(Modem, ResultsGoAsNumbersUnderV0AndANumberAsGiven) {
    CallScript call;
    call.dial("1", {"RING", "RINGING", "BUSY", "X RESULT"})
        .dial("2", {"VOICE", "10"})
        .dial("3", {"CONNECT 9600"})
        .dial_delay(10);
    make(std::move(call));
    busy_out();
    program_sends("ATE0V0\r");
    const struct {
        const char* dial;
        const char* results;
        bool carrier;
    } cases[] = {
        {"ATDT1\r", "2\r11\r7\r\r\nX RESULT\r\n", false},  // a word without a number as words
        {"ATDT2\r", "12\r10\r", true},
        {"ATDT3\r", "13\r", true},
    };
    for (const auto& c : cases) {
        busy_out();
        program_sends(c.dial);
        run_to(now_ + 100 * kMs);
        EXPECT_EQ(received(), c.results) << c.dial;
        EXPECT_EQ(modem_->lines().dcd, c.carrier) << c.dial;
    }
    for (const char* r :
         {"CONNECT", "CONNECT 2400/ARQ", "1", "5", "10", "13", "18", "20", "21", "25"})
        EXPECT_TRUE(sim::is_connect_result(r)) << r;
    for (const char* r : {"NO CARRIER", "BUSY", "0", "3", "11", "RINGING", " CONNECT", "100"})
        EXPECT_FALSE(sim::is_connect_result(r)) << r;
}

TEST_F(Modem, TheCallerIsBehindTheModemAcrossTheCallback) {
    CallScript call;
    call.dial("1", {"CONNECT 2400"})
        .dial_delay(1000)
        .expect("calling from?")
        .send("Y\r")
        .expect("password: ")
        .send("pw\r")
        .hang_up();
    make(std::move(call));
    program_sends("\x1B[2J\x1B[1;33mIs this the number you are \x1B[0mcalling from?");
    EXPECT_EQ(take(), "Y") << "the first key at once";
    run_to(now_ + kChar - 1);
    EXPECT_EQ(received(), "");
    run_to(now_ + 1);
    EXPECT_EQ(received(), "\r") << "the next one a character time later";

    modem_->set_dtr_rts(now_, false, true);
    EXPECT_FALSE(modem_->lines().dcd) << "DTR down hangs up";
    EXPECT_FALSE(modem_->online());
    program_sends("password: ");
    EXPECT_EQ(take(), "password: ") << "the modem's echo: the caller is off line";
    modem_->set_dtr_rts(now_, true, true);
    program_sends("ATDT1\r");
    run_to(now_ + 1000 * kMs);
    EXPECT_TRUE(modem_->online());
    received();

    program_sends("Enter your \x1B[1mpassword\x1B[0m: ");
    run_to(now_ + 10 * kChar);
    EXPECT_EQ(received(), "pw\r");
    EXPECT_FALSE(modem_->lines().dcd) << "and the caller hung up";
    EXPECT_TRUE(modem_->script_done());

    const std::vector<std::string> expected = {"screen: Is this the number you are calling from?",
                                               "caller types: Y\\r",
                                               "DTR off",
                                               "modem hangs up: caller off line",
                                               "ATDT1",
                                               "dial 1",
                                               "result: CONNECT 2400",
                                               "caller on line",
                                               "screen: Enter your password: ",
                                               "caller types: pw\\r",
                                               "caller hangs up"};
    std::size_t at = 0;
    for (const std::string& want : expected) {
        while (at < log_.size() && log_[at].find(want) == std::string::npos) ++at;
        EXPECT_LT(at, log_.size()) << "\"" << want << "\" in order in the log";
    }
}

TEST_F(Modem, TheCallerTypesOnlyOnLineAndRingsOnlyOffLine) {
    CallScript call;
    call.dial("1", {"CONNECT 2400"}).dial_delay(100).wait_dtr(false).ring().send("late");
    make(std::move(call));
    modem_->set_dtr_rts(now_, false, true);
    EXPECT_TRUE(modem_->lines().ri) << "the ring starts when DTR drops";
    EXPECT_EQ(take(), "\r\nRING\r\n");
    run_to(now_ + HayesModem::kRingUs - 1);
    EXPECT_TRUE(modem_->lines().ri);
    run_to(now_ + 1);
    EXPECT_FALSE(modem_->lines().ri) << "for the ring's length";
    run_to(now_ + 5000 * kMs);
    EXPECT_EQ(received(), "") << "off line: the caller's keys wait";
    EXPECT_EQ(modem_->waiting_step(), "send \"late\"");
    modem_->set_dtr_rts(now_, true, true);
    program_sends("ATDT1\r");
    take();
    run_to(now_ + 200 * kMs);
    EXPECT_EQ(received(), "\r\nCONNECT 2400\r\nlate");
    EXPECT_TRUE(modem_->script_done());
    EXPECT_EQ(modem_->waiting_step(), "");
}

TEST_F(Modem, LinesMoveAtTheirTimesAndByTheCallersSteps) {
    CallScript call;
    call.dcd_at(1500, false).cts_at(2000, false).dcd_at(3000, true).wait(2500).cts(true);
    make(std::move(call));
    const struct {
        Micros at_ms;
        bool dcd, cts;
    } cases[] = {{1499, true, true},
                 {1500, false, true},
                 {2000, false, false},
                 {2500, false, true},
                 {3000, true, true}};
    for (const auto& c : cases) {
        run_to(c.at_ms * kMs);
        EXPECT_EQ(modem_->lines().dcd, c.dcd) << c.at_ms;
        EXPECT_EQ(modem_->lines().cts, c.cts) << c.at_ms;
    }
    EXPECT_TRUE(modem_->lines().dsr);
    EXPECT_EQ(modem_->next_due(), pc::kNever) << "nothing left to wake for";
}

TEST_F(Modem, ASilentModemAnswersNothingAtAll) {
    CallScript call;
    call.silent().dial("*", {"CONNECT 2400"}).dial_delay(10).ring();
    make(std::move(call));
    busy_out();
    program_sends("ATZ\rATH1\rATDT1\r");
    run_to(now_ + 60'000 * kMs);
    EXPECT_EQ(received(), "");
    EXPECT_FALSE(modem_->lines().dcd);
    EXPECT_TRUE(logged("command: ATDT1")) << "it heard the command all the same";
}

}  // namespace

namespace {

// What a modem is left with in its stored profile, or set by a command: DTR ignored (&D0),
// the carrier shown always (&C0), the echo and the words off; ATZ brings the profile back.
TEST_F(Modem, SettingsOfTheStoredProfileAndOfCommands) {
    const struct {
        const char* what;
        const char* profile;
        const char* commands;  // sent after the hang-up, before the test of DTR
        bool hangs_up_on_dtr;
        bool carrier_after_hang_up;
        const char* answer_to_at;  // what AT<CR> brings back
    } cases[] = {
        {"the factory's settings", "", "", true, false, "AT\r\r\nOK\r\n"},
        {"&D0 in the profile: DTR ignored", "&D0", "", false, true, "AT\r\r\nOK\r\n"},
        {"&C0 in the profile: the carrier always shown", "&C0", "", true, true, "AT\r\r\nOK\r\n"},
        {"E0V0 in the profile", "E0V0", "", true, false, "0\r"},
        {"AT&D0 sent", "", "AT&D0\r", false, true, "AT\r\r\nOK\r\n"},
        {"AT&C0 sent, then AT&C1", "", "AT&C0\rAT&C1\r", true, false, "AT\r\r\nOK\r\n"},
        {"ATZ brings the profile back", "E0&D0", "ATE1&D2Z\r", false, true, "\r\nOK\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CallScript call;
        call.stored_profile(c.profile);
        call.dial_delay(100).dial("5551234", {"CONNECT 2400"});
        make(call);
        busy_out();  // the first call's caller is hung up (unless DTR is ignored)
        if (!modem_->online()) {
            // Commands, then a call that connects, to be hung up by the DTR drop below.
            program_sends(c.commands);
            program_sends("ATDT5551234\r");
            run_to(now_ + 200 * kMs);
            received();
            ASSERT_TRUE(modem_->online());
        }
        modem_->set_dtr_rts(now_, false, true);
        EXPECT_EQ(modem_->online(), !c.hangs_up_on_dtr);
        modem_->set_dtr_rts(now_, true, true);
        EXPECT_EQ(modem_->lines().dcd, c.carrier_after_hang_up);
        if (modem_->online()) continue;  // on line, AT goes to the caller, not the modem
        program_sends("AT\r");
        EXPECT_EQ(received(), c.answer_to_at);
    }
}

TEST_F(Modem, TheResultsOfOneDialComeTheResultGapApart) {
    for (const int gap : {0, 300}) {
        SCOPED_TRACE(gap);
        CallScript call;
        call.dial_delay(500).result_gap(static_cast<unsigned>(gap));
        call.dial("5551234", {"RINGING", "RINGING", "NO ANSWER"});
        make(call);
        busy_out();
        program_sends("ATE0\r");
        received();
        program_sends("ATDT5551234\r");
        run_to(now_ + 2000 * kMs);
        std::vector<Micros> times;
        for (const Arrived& a : arrived_)
            if (!a.bytes.empty()) times.push_back(a.at);
        ASSERT_FALSE(times.empty());
        EXPECT_EQ(times.size(), gap == 0 ? 1u : 3u) << "one burst, or one a result";
        if (gap > 0) {
            EXPECT_EQ(times[1] - times[0], Micros{gap} * kMs);
        }
        EXPECT_EQ(received(), "\r\nRINGING\r\n\r\nRINGING\r\n\r\nNO ANSWER\r\n");
    }
}

}  // namespace
