// A call record made into the replay's plan: each answer of the far end after the door's
// last tokens before it, its pieces at their recorded delays; the password typed from the
// attempts' outcomes; a plain port's bytes as they came.
#include "tools/modemsim/replay_plan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/record/record_format.h"
#include "tests/unit/modemsim/record_text.h"

namespace {

using modemsim::Answer;
using modemsim::Piece;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

using modemsim_tests::record_of;

std::vector<int> tokens(const std::string& bytes) {
    std::vector<int> t;
    modemsim::append_tokens(&t, bytes);
    return t;
}

// The bytes an answer sends, its lines changes as "[DCD]" / "[-]".
std::string sent_by(const Answer& a) {
    std::string out;
    for (const Piece& p : a.pieces)
        out += p.is_lines ? (p.lines.dcd ? "[DCD]" : "[-]") : p.bytes;
    return out;
}

const std::vector<std::string> kOpening = {
    "0 0 COM2 open rfc2217:127.0.0.1:4000",
    "1 1 COM2 telnet-rx DO COM-PORT-OPTION",
    "2 2 COM2 opened",
    "2 2 COM2 lines CTS DSR",
};

std::vector<std::string> with_opening(std::vector<std::string> lines) {
    lines.insert(lines.begin(), kOpening.begin(), kOpening.end());
    return lines;
}

TEST(ReplayPlan, EachAnswerWaitsForTheDoorsLastTokensAndKeepsItsDelays) {
    const auto plan = [] {
        std::string error;
        auto p = modemsim::make_replay_plan(
            record_of(with_opening({
                "100 100 COM2 dtr off",
                "105 105 COM2 dcd off",
                "600 600 COM2 dtr on",
                "1000 1000 COM2 tx \"A\"",
                "1004 1004 COM2 rx \"A\"",
                "1008 1008 COM2 tx \"TDT5551234567890123\\r\"",
                "1010 1010 door dial attempt 1 of 3",  // the door's steps are no tokens
                "1500 1500 COM2 rx \"\\r\\nCONNECT 2400\\r\\n\"",
                "1520 1520 COM2 dcd on",
            })),
            "", &error);
        EXPECT_TRUE(p) << error;
        return *p;
    }();
    EXPECT_FALSE(plan.plain);
    EXPECT_EQ(plan.port, 2);
    EXPECT_FALSE(plan.initial_lines.dcd);
    EXPECT_TRUE(plan.initial_lines.dsr);
    ASSERT_EQ(plan.answers.size(), 3U);
    EXPECT_EQ(plan.answers[0].tail, std::vector<int>{modemsim::token::dtr_off});
    EXPECT_EQ(sent_by(plan.answers[0]), "[-]");
    EXPECT_EQ(plan.answers[0].pieces[0].delay_us, 5'000);
    EXPECT_EQ(plan.answers[1].tail, (std::vector<int>{modemsim::token::dtr_on, 'A'}));
    EXPECT_EQ(sent_by(plan.answers[1]), "A") << "the modem's echo, byte for byte";
    // At most the tail's length of the door's last tokens, none before the answer before.
    EXPECT_EQ(plan.answers[2].tail, tokens("551234567890123\r"));
    EXPECT_EQ(plan.answers[2].tail.size(), modemsim::kTailTokens);
    EXPECT_EQ(sent_by(plan.answers[2]), "\r\nCONNECT 2400\r\n[DCD]");
    EXPECT_EQ(plan.answers[2].pieces[0].delay_us, 492'000);
    EXPECT_EQ(plan.answers[2].pieces[1].delay_us, 512'000);
    EXPECT_EQ(plan.answers[2].record_line, 13);
}

// The challenge as the record has it: each attempt's withheld keys after the ring's last
// clear, the door's echo of them between, and the outcome.
std::vector<std::string> challenge(const std::vector<std::string>& attempts) {
    std::vector<std::string> lines = with_opening({
        "5000 5000 door withhold on",
        "5000 5000 COM2 rx \"\\*\\*\"",  // noise the clear below takes away
        "5001 5001 door clear-rx",
        // The scene's page pause, ended by a key (typed twice).
        "6000 6000 COM2 tx \"Press any Key to Continue\"",
        "6500 6500 COM2 rx \"\\*\\*\"",
        "6501 6501 door page-pause",
    });
    std::int64_t t = 9000;
    for (const std::string& outcome : attempts) {
        lines.push_back(std::to_string(t) + " " + std::to_string(t) +
                        " COM2 tx \"Enter Your Password : \"");
        for (int k = 0; k < 3; ++k) {
            t += 100;
            lines.push_back(std::to_string(t) + " " + std::to_string(t) + " COM2 rx \"\\*\"");
            lines.push_back(std::to_string(t + 2) + " " + std::to_string(t + 2) +
                            " COM2 tx \"\\xB1\"");
        }
        lines.push_back(std::to_string(t + 50) + " " + std::to_string(t + 50) + " door password " +
                        outcome);
        t += 1000;
    }
    lines.push_back(std::to_string(t) + " " + std::to_string(t) + " COM2 tx \"\\r\\nbye now\"");
    lines.push_back(std::to_string(t + 10) + " " + std::to_string(t + 10) + " COM2 rx \"\\*\"");
    lines.push_back(std::to_string(t + 20) + " " + std::to_string(t + 20) + " COM2 dcd off");
    return lines;
}

TEST(ReplayPlan, EachAttemptTypesTheRightOrAWrongPasswordAtTheCallersPace) {
    std::string error;
    const auto plan =
        modemsim::make_replay_plan(record_of(challenge({"wrong", "right"})), "Secret", &error);
    ASSERT_TRUE(plan) << error;
    ASSERT_EQ(plan->answers.size(), 4U);
    EXPECT_EQ(plan->answers[0].tail, tokens(" Key to Continue"));
    EXPECT_EQ(sent_by(plan->answers[0]), " ") << "any key ends a pause: one blank";
    EXPECT_EQ(plan->answers[0].pieces[0].delay_us, 500'000);
    EXPECT_EQ(plan->answers[1].tail, tokens("Your Password : "));
    EXPECT_EQ(plan->answers[2].tail, tokens("Your Password : "));
    EXPECT_EQ(sent_by(plan->answers[1]), std::string(modemsim::kWrongPassword) + "\r");
    EXPECT_EQ(sent_by(plan->answers[2]), "Secret\r") << "the right one as it was given";
    // At the caller's pace: a key every 100 ms, from the first key's delay.
    EXPECT_EQ(plan->answers[2].pieces[0].delay_us, 100'000);
    EXPECT_EQ(plan->answers[2].pieces[6].delay_us, 700'000);
    // After the last outcome: the door's words, not its echo of the keys; the key typed
    // there was never judged and is not typed.
    EXPECT_EQ(plan->answers[3].tail, tokens("\r\nbye now"));
    EXPECT_EQ(sent_by(plan->answers[3]), "[-]");
    for (const Answer& a : plan->answers)
        for (const int t : a.tail) EXPECT_NE(t, 0xB1) << "no echo of a key in a tail";
}

TEST(ReplayPlan, AWrongPasswordIsNeverTheRightOne) {
    std::string error;
    const auto plan = modemsim::make_replay_plan(record_of(challenge({"wrong"})),
                                                 "wrongPassword", &error);
    ASSERT_TRUE(plan) << error;
    EXPECT_EQ(sent_by(plan->answers[1]), "NOTTHEPASSWORD\r");
    // Wrong only: the right one is not needed.
    EXPECT_TRUE(modemsim::make_replay_plan(record_of(challenge({"wrong", "wrong", "wrong"})), "",
                                           &error))
        << error;
}

TEST(ReplayPlan, WhatThePlanCannotBeMadeFrom) {
    std::string error;
    EXPECT_FALSE(modemsim::make_replay_plan(record_of(challenge({"right"})), "", &error));
    EXPECT_THAT(error, HasSubstr("matched here; the replay needs it (--password-file FILE)"));
    EXPECT_FALSE(modemsim::make_replay_plan(record_of({"1 1 door exit 1"}), "", &error));
    EXPECT_THAT(error, HasSubstr("no port"));
    EXPECT_FALSE(modemsim::make_replay_plan(
        record_of(with_opening({"10 10 door withhold on", "20 20 door password wrong"})), "",
        &error));
    EXPECT_THAT(error, HasSubstr("line 7: a password attempt without the caller's keys"));
}

TEST(ReplayPlan, APortThatNeverAgreedToRfc2217IsPlayedAsItsBytesCame) {
    std::string error;
    const auto plan = modemsim::make_replay_plan(
        record_of({
            "0 0 COM2 open rfc2217:127.0.0.1:4000",
            "1 1 COM2 telnet-tx WILL COM-PORT-OPTION",
            "5 5 COM2 telnet-rx WILL ECHO",
            "6 6 COM2 telnet-tx DONT ECHO",
            "2001 2001 COM2 failed \"127.0.0.1:4000 does not speak RFC 2217\"",
        }),
        "", &error);
    ASSERT_TRUE(plan) << error;
    EXPECT_TRUE(plan->plain);
    ASSERT_EQ(plan->answers.size(), 1U);
    EXPECT_EQ(plan->answers[0].tail, tokens("\xFF\xFB\x2C"));
    EXPECT_EQ(sent_by(plan->answers[0]), "\xFF\xFB\x01");
    EXPECT_EQ(plan->answers[0].pieces[0].delay_us, 4'000);
}

}  // namespace
