// The call script read from text, as the modem simulator reads it: every statement, the
// errors, and a step written back as the text it came from.
#include "sim/call_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sim::CallScript;
using sim::CallStep;
using sim::StatusLine;
using Kind = CallStep::Kind;

TEST(CallScriptText, EveryStatement) {
    CallScript s;
    std::string error;
    ASSERT_TRUE(
        sim::parse_call_script("# a comment\n"
                               "dial \"(555) 123-4567\" BUSY \"CONNECT 9600\"  # trailing comment\n"
                               "dial * 3\n"
                               "at 1500 cts off\n"
                               "expect \"Name? \" send \"Bob\\r\\x1B[0m\\e\\t\\\\\\\"\"\n"
                               "wait 250\n"
                               "dcd off\n"
                               "\n"
                               "dial-delay 50\n"
                               "timeout 9\n"
                               "silent\n"
                               "expect \"bye\" hangup\n"
                               "wait-dtr on\n"
                               "ring\n"
                               "cts on\n"
                               "hangup\n"
                               "result-gap 0\n"
                               "profile \"E0&D0\"\n"
                               "dial 5550000\n",
                               &s, &error, "caller.sim"))
        << error;
    ASSERT_EQ(s.dials.size(), 3u);
    EXPECT_EQ(s.dials[2].number, "5550000");
    EXPECT_TRUE(s.dials[2].results.empty()) << "a dial that gets no answer";
    EXPECT_EQ(s.result_gap_ms, 0);
    EXPECT_EQ(s.profile, "E0&D0");
    EXPECT_EQ(s.dials[0].number, "5551234567");
    EXPECT_EQ(s.dials[0].results, (std::vector<std::string>{"BUSY", "CONNECT 9600"}));
    EXPECT_EQ(s.dials[1].number, "") << "any number";
    EXPECT_EQ(s.dials[1].results, (std::vector<std::string>{"3"}));
    ASSERT_EQ(s.timed.size(), 1u);
    EXPECT_EQ(s.timed[0].at_ms, 1500u);
    EXPECT_EQ(s.timed[0].line, StatusLine::cts);
    EXPECT_FALSE(s.timed[0].up);
    EXPECT_EQ(s.dial_delay_ms, 50u);
    EXPECT_EQ(s.timeout_s, 9u);
    EXPECT_TRUE(s.modem_silent);

    const struct {
        Kind kind;
        std::string text;
        unsigned ms;
        StatusLine line;
        bool up;
        const char* origin;
    } steps[] = {
        {Kind::expect, "Name? ", 0, StatusLine::dcd, false, "caller.sim line 5"},
        {Kind::send, "Bob\r\x1B[0m\x1B\t\\\"", 0, StatusLine::dcd, false, "caller.sim line 5"},
        {Kind::wait, "", 250, StatusLine::dcd, false, "caller.sim line 6"},
        {Kind::set_line, "", 0, StatusLine::dcd, false, "caller.sim line 7"},
        {Kind::expect, "bye", 0, StatusLine::dcd, false, "caller.sim line 12"},
        {Kind::hang_up, "", 0, StatusLine::dcd, false, "caller.sim line 12"},
        {Kind::wait_dtr, "", 0, StatusLine::dcd, true, "caller.sim line 13"},
        {Kind::ring, "", 0, StatusLine::dcd, false, "caller.sim line 14"},
        {Kind::set_line, "", 0, StatusLine::cts, true, "caller.sim line 15"},
        {Kind::hang_up, "", 0, StatusLine::dcd, false, "caller.sim line 16"},
    };
    ASSERT_EQ(s.steps.size(), std::size(steps));
    for (std::size_t i = 0; i < s.steps.size(); ++i) {
        const CallStep& got = s.steps[i];
        EXPECT_EQ(got.kind, steps[i].kind) << i;
        EXPECT_EQ(got.text, steps[i].text) << i;
        EXPECT_EQ(got.ms, steps[i].ms) << i;
        if (got.kind == Kind::set_line) {
            EXPECT_EQ(got.line, steps[i].line) << i;
        }
        EXPECT_EQ(got.up, steps[i].up) << i;
        EXPECT_EQ(got.origin, steps[i].origin) << i;
    }
}

TEST(CallScriptText, ErrorsNameTheLine) {
    const struct {
        const char* text;
        const char* error;
    } bad[] = {
        {"dial", "line 1: cannot read \"dial\" statement"},
        {"result-gap soon", "line 1: result-gap needs a number"},
        {"profile E0 V0", "line 1: cannot read \"profile\" statement"},
        {"\nexpect \"open", "line 2: unterminated string"},
        {"expect \"end\\", "line 1: unterminated string"},
        {"at soon dcd off", "line 1: cannot read \"at\" statement"},
        {"at 100 dsr off", "line 1: cannot read \"at\" statement"},
        {"send \"\\xZ1\"", "line 1: \\x needs two hex digits"},
        {"cts sideways", "line 1: cannot read \"cts\" statement"},
        {"timeout x", "line 1: timeout needs a number"},
        {"dial-delay 9999999999", "line 1: dial-delay needs a number"},
        {"wait -5", "line 1: cannot read \"wait\" statement"},
        {"expect \"a\" send", "line 1: cannot read \"expect\" statement"},
        {"wait-dtr maybe", "line 1: cannot read \"wait-dtr\" statement"},
        {"silent please", "line 1: cannot read \"silent\" statement"},
        {"ATDT", "line 1: cannot read \"ATDT\" statement"},
    };
    for (const auto& b : bad) {
        CallScript s;
        std::string error;
        EXPECT_FALSE(sim::parse_call_script(b.text, &s, &error)) << b.text;
        EXPECT_EQ(error, b.error) << b.text;
        EXPECT_TRUE(s.steps.empty()) << b.text << ": a bad statement adds no step";
    }
}

TEST(CallScriptText, AStepIsDescribedAsTheTextThatReadsBackToIt) {
    CallScript built;
    built.expect("Enter \"pass\"\r\n\x1B[1m\x01\xE9")
        .send("Y\r\t\\")
        .wait(250)
        .dcd(false)
        .cts(true)
        .wait_dtr(false)
        .hang_up()
        .ring();
    for (const CallStep& step : built.steps) {
        const std::string text = sim::describe(step);
        CallScript read;
        std::string error;
        ASSERT_TRUE(sim::parse_call_script(text, &read, &error)) << text << ": " << error;
        ASSERT_EQ(read.steps.size(), 1u) << text;
        EXPECT_EQ(sim::describe(read.steps[0]), "line 1: " + text);
        EXPECT_EQ(read.steps[0].kind, step.kind) << text;
        EXPECT_EQ(read.steps[0].text, step.text) << text;
        EXPECT_EQ(read.steps[0].ms, step.ms) << text;
        EXPECT_EQ(read.steps[0].up, step.up) << text;
    }
    EXPECT_EQ(sim::describe(built.steps[1]), "send \"Y\\r\\t\\\\\"");
}

}  // namespace
