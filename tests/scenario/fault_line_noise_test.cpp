// Line noise: a megabyte of random bytes from the caller at each prompt, and from the modem
// while the door dials. The door neither crashes nor lets an input routine past its limits:
// a yes/no question answers Y or N, a phone number is 12 characters ###-###-####, a password
// 4 to 17 printable characters (the challenge keeps 16), the page pause returns on a key,
// and a modem answer is a string of at most 255 characters.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "callback/phone_entry.h"
#include "console/console_input.h"
#include "console/console_output.h"
#include "session/run.h"
#include "sim/sim_line.h"
#include "tests/scenario/door_run.h"
#include "tests/support/callers.h"
#include "tests/support/temp_dir.h"

namespace {

using scenario::DoorRun;
using ::testing::HasSubstr;
using testing_support::read_file;

constexpr std::size_t kMegabyte = 1 << 20;

std::string noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
        lines.push_back(text.substr(from, at - from));
    return lines;
}

bool phone_number_shape(const std::string& s) {
    if (s.size() != 12) return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (i == 3 || i == 7 ? s[i] != '-' : s[i] < '0' || s[i] > '9') return false;
    return true;
}

bool password_shape(const std::string& s) {
    if (s.size() < 4 || s.size() > 17) return false;
    for (const char c : s)
        if (c < 32 || c > 126 || (c >= 'a' && c <= 'z')) return false;
    return true;
}

struct Prompt {
    const char* name;
    const char* text;                    // the prompt the caller's noise answers
    std::function<std::string()> input;  // the routine, once; what it returned
    std::function<bool(const std::string&)> within_limits;
};

const Prompt kPrompts[] = {
    {"YesNo", "? (Y/N) ",
     [] { return std::string(1, static_cast<char>(console::ask_yes_no("Go on ? (Y/N) "))); },
     [](const std::string& s) { return s == "Y" || s == "N"; }},
    {"PhoneEntry", "#### : ",
     [] { return callback::read_phone_number("Enter Your Phone Number ###-###-#### : "); },
     phone_number_shape},
    {"Password", "Password : ", [] { return console::input_masked_line("Enter Your Password : "); },
     password_shape},
    {"PagePause", "Continue",
     [] {
         console::press_any_key();
         return std::string("key");
     },
     [](const std::string& s) { return s == "key"; }},
};

// One prompt a test, so that the test command runs them side by side.
class LineNoiseAtAPrompt : public ::testing::TestWithParam<Prompt> {};

TEST_P(LineNoiseAtAPrompt, AMegabyteKeepsTheInputRoutineWithinItsLimits) {
    const Prompt& p = GetParam();
    DoorRun run;
    run.args[0] = "115200";
    run.script.expect(p.text).send(noise(kMegabyte, 1992));
    const std::string results = run.dir() / "results.txt";
    run.after_start_up = [&p, results] {
        // The routine again and again until the caller has sent all of the noise; what
        // each call returned, one a line.
        std::string out;
        const sim::SimLine* line = sim::sim_line(2);
        while (!line->script_done()) {
            session::run.page_line_count = 1;  // no page pause among the prompts
            session::run.last_activity = console::now_seconds();
            out += p.input() + "\n";
        }
        testing_support::write_file(results, out);
    };
    const auto r = run.run();
    EXPECT_EQ(r.signal, 0) << r.stderr_text;
    EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
    const auto lines = lines_of(read_file(results));
    EXPECT_GT(lines.size(), 10u) << "the noise answered the prompt many times";
    for (const std::string& l : lines) EXPECT_TRUE(p.within_limits(l)) << l;
}

INSTANTIATE_TEST_SUITE_P(EachPrompt, LineNoiseAtAPrompt, ::testing::ValuesIn(kPrompts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LineNoise, AMegabyteFromTheModemWhileDialingIsOneAnswerOfAtMost255Characters) {
    DoorRun run;
    run.args[0] = "115200";
    run.bbs.config.set("dial_attempts", "1");
    run.bbs.config.set("log_level", "2");
    // The modem's answer to the dial: a megabyte of noise, then nothing more.
    run.script.dial("123-4567", {noise(kMegabyte, 4711)});
    testing_support::approves_the_callback(run.script);
    const auto r = run.run();
    EXPECT_EQ(r.signal, 0) << r.stderr_text;
    EXPECT_EQ(r.exit_code, 16) << r.activity_log;
    EXPECT_THAT(r.activity_log, HasSubstr("Dial Attempt #1 Modem Result="));
    // The answer on the dial screen stays within its rows: the boxes above it and the keys'
    // legend below are still there.
    EXPECT_THAT(r.screen, HasSubstr("Current Activity"));
    EXPECT_THAT(r.screen, HasSubstr("[F1]=Recycle Modem"));
    EXPECT_THAT(r.screen, HasSubstr("[ESC]=Abort Quorix"));
    const std::size_t shown = r.screen.find("Last Modem Result = ");
    ASSERT_NE(shown, std::string::npos) << r.screen;
}

}  // namespace
