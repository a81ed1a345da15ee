// The password challenge after the callback as the caller meets it: the scene, the strikes,
// the coach's line, the hang-up rule, and no typed password in any log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "callback/password_challenge.h"
#include "session/run.h"
#include "tests/scenario/door_run.h"

namespace {

using scenario::DoorRun;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kPrompt = "Enter Your Password : ";
std::string blocks(int n) { return std::string(static_cast<std::size_t>(n), '\xB2'); }

// A run that goes from the start-up straight to the challenge, as the dialer hands over a
// reconnected call; the caller types the passwords given, one at each prompt. The page
// count starts afresh, so that no page pause of the start-up's lines falls among them, and
// the line is fast enough to take every byte before a screen empties the transmit ring.
void challenge(DoorRun& run, const std::vector<std::string>& typed) {
    run.args[0] = "115200";
    run.after_start_up = [] {
        session::run.page_line_count = 1;
        callback::password_challenge();
    };
    for (const std::string& t : typed) run.script.expect(kPrompt).send(t + "\r");
}

TEST(PasswordChallenge, TheSceneAndARightPassword) {
    DoorRun run;
    challenge(run, {"SECRET"});
    const auto r = run.run();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_THAT(r.transcript,
                HasSubstr("\x0c\r\nWelcome back to The Friendly Fox BBS\r\n"
                          "Your pitcher for today will be Fred Fox,  Throws HEAT!\r\n"
                          "At the plate is JOHN SMITH a known power hitter!\r\n"
                          "The count is \"3 Balls\", \"No Strikes\" with \"2 outs\" in the 9th "
                          "inning!\r\n"
                          "The Bases are loaded and your team is behind by 1 run\r\n" +
                          kPrompt + blocks(6) + "\r\n\r\nHOME RUN the crowd goes WILD!\r\n"));
    EXPECT_THAT(r.activity_log, HasSubstr("Correct PASSWORD entered\r\n"));
    EXPECT_THAT(r.activity_log, Not(HasSubstr("Incorrect")));
    EXPECT_THAT(r.screen, HasSubstr("Connected on COM2 at 115200 Baud")) << "the status rows";
}

TEST(PasswordChallenge, WrongWrongRightIsStillAHomeRun) {
    DoorRun run;
    challenge(run, {"WRONG1", "wrong2", "secret"});
    run.script.expect("Press any Key to Continue").send(" ");  // the validated screen's
    const auto r = run.run();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_THAT(
        r.transcript,
        HasSubstr(kPrompt + blocks(6) + "\r\n\r\nIncorrect Password Entered - Strike 1\r\n\r\n" +
                  kPrompt + blocks(6) + "\r\n\r\nIncorrect Password Entered - Strike 2\r\n" +
                  "Your Coach YELLS, Wake up, 3 Balls / 2 Strikes, The Game Rides on You!!!\r\n"));
    EXPECT_THAT(r.transcript, HasSubstr("HOME RUN the crowd goes WILD!"));
    EXPECT_THAT(r.activity_log, HasSubstr("Incorrect Password Attempt #1\r\n"
                                          "Incorrect Password Attempt #2\r\n"
                                          "Correct PASSWORD entered\r\n"));
    for (const char* typed : {"WRONG1", "WRONG2", "wrong2", "SECRET", "secret"})
        EXPECT_THAT(r.activity_log, Not(HasSubstr(typed))) << "no typed password in the log";
}

TEST(PasswordChallenge, ThreeStrikesEndWith8AndTheHangUpRule) {
    const struct {
        int hangup;
        bool dropped;
    } cases[] = {{0x01, true}, {0x02, false}, {0x04, false}, {0x08, true}, {0x10, true}};
    for (const auto& c : cases) {
        DoorRun run;
        challenge(run, {"ONE1", "TWO2", "THREE3"});
        run.bbs.config.set("hangup_type", std::to_string(c.hangup));
        const auto r = run.run();
        EXPECT_EQ(r.exit_code, 8) << c.hangup;
        EXPECT_THAT(r.transcript, HasSubstr("Strike 3\r\n\r\nFred Fox just retired you to save the "
                                            "game for The Friendly Fox BBS"));
        EXPECT_EQ(r.transcript.find("Your Coach"), r.transcript.rfind("Your Coach"))
            << "the coach speaks after strike 2 only";
        EXPECT_THAT(r.activity_log, HasSubstr("Incorrect Password Attempt #3\r\n"));
        EXPECT_EQ(r.activity_log.find("Quorix logged user off of the system as instructed") !=
                      std::string::npos,
                  c.dropped)
            << c.hangup;
        EXPECT_EQ(r.line_events.find("DTR off") != std::string::npos, c.dropped) << c.hangup;
        EXPECT_THAT(r.activity_log, Not(HasSubstr("THREE3")));
    }
}

TEST(PasswordChallenge, SeventeenTypedCharactersAreCutToSixteen) {
    DoorRun run;
    challenge(run, {"ABCDEFGHIJKLMNOPQ"});
    run.bbs.user(123).set("password", "ABCDEFGHIJKLMNOP");
    const auto r = run.run();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_THAT(r.activity_log, HasSubstr("Correct PASSWORD entered"));
}

TEST(PasswordChallenge, AStoredPasswordInLowerCaseCanNeverBeMatched) {
    DoorRun run;
    challenge(run, {"secret", "SECRET", "Secret"});
    run.bbs.user(123).set("password", "secret");
    const auto r = run.run();
    EXPECT_EQ(r.exit_code, 8);
}

}  // namespace
