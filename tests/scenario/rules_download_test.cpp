// The rules download in a whole run of the door: the real start-up, then the offer, with a
// scripted caller on COM2 and stand-in transfer programs in the BBS directory that run on
// the caller's line. The answers, the menu, the protocols' command tails, and each outcome
// with its log line and what the caller is told.
#include "validation/rules_download.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "records/config_record.h"
#include "session/run.h"
#include "tests/scenario/door_run.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/dos/host_program.h"

namespace {

using host_program::quoted;
using host_program::write_program;
using scenario::DoorRun;
using scenario::log_body;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::host_exists;
using testing_support::read_file;

const std::string kQuestion = "\r\nWould you like to download the BBS rules now? ";
const std::string kMenu =
    "\r\nPlease choose one of the following protocols:\r\n[Z]modem\r\n[Y]modem\r\n[X]modem\r\n"
    "[A]bort and go back to the BBS\r\nChoices:";
const std::string kClosing = "Returning you to The Friendly Fox BBS";

// A run that goes from the start-up straight to the offer.
struct OfferRun : DoorRun {
    OfferRun() {
        after_start_up = [] { validation::offer_rules_download(); };
        bbs.omit_file("C:\\BBS\\DSZ.COM");  // the sample's lrzsz wrapper: stand-ins only
    }
    // A stand-in transfer program: notes its arguments in C:\DOOR\RAN.TXT, then runs `rest`
    // with the caller's line as its standard input and output.
    void install(const std::string& dos_path, const std::string& rest) {
        if (!built()) build();
        write_program(host(dos_path), "echo \"$*\" > " + quoted(ran_file()) + "\n" + rest);
    }
    std::string ran_file() const { return host("C:\\DOOR") + "/RAN.TXT"; }
    std::string ran() const { return read_file(ran_file()); }
};

TEST(RulesOffer, AnNEndsTheDoorNormallyWithoutTheMenu) {
    OfferRun run;
    run.install("C:\\BBS\\DSZ.COM", "exit 0\n");
    run.script.expect("rules now? ").send("n");
    const auto r = run.run();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_THAT(r.transcript, HasSubstr(kQuestion + "No"));
    EXPECT_THAT(r.transcript, Not(HasSubstr("protocols")));
    EXPECT_THAT(r.transcript, EndsWith(kClosing));
    const auto lines = log_body(r.activity_log);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[lines.size() - 4], "User has chosen to NOT download the BBS Rules...");
    EXPECT_EQ(lines[lines.size() - 3], "Returning user to KIV MAINMENU");
    EXPECT_FALSE(host_exists(run.ran_file()));
}

TEST(RulesOffer, AbortStartsNothing) {
    OfferRun run;
    run.install("C:\\BBS\\DSZ.COM", "exit 0\n");
    run.script.expect("rules now? ").send("y").expect("Choices:").send("\r?a");
    const auto r = run.run();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_THAT(r.transcript, HasSubstr(kQuestion + "Yes" + kMenu + "A\r\n"));
    const auto lines = log_body(r.activity_log);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[lines.size() - 5], "User has chosen to download the BBS Rules.");
    EXPECT_EQ(lines[lines.size() - 4], "User Aborted... No Rules were transfered...");
    EXPECT_FALSE(host_exists(run.ran_file()));
}

TEST(RulesOffer, EachOutcomeIsLoggedAndTold) {
    const std::string ok = "BBS Rules Successfully Transfered...";
    const std::string bbs_side = "An error occured on the BBS side... Transfer Aborted...";
    const struct Case {
        const char* what;
        const char* key;
        std::function<void(OfferRun&)> set_up;
        std::string tail;  // what the program got, "" when it did not run
        std::string log;
        std::string told;  // to the caller after the menu, before the closing text
        std::string dos_error_line;
    } cases[] = {
        {"ZMODEM, exit 0", "z",
         [](OfferRun& r) { r.install("C:\\BBS\\DSZ.COM", "printf 'Hello from DSZ\\r\\n'\n"); },
         "port 2 sz -m %RULES%", "MYRULES.TXT successfully downloaded...",
         "Z\r\nHello from DSZ\r\n" + ok, ""},
        {"YMODEM with GSZ", "Y",
         [](OfferRun& r) {
             r.bbs.config.set("transfer_program", "0x01");
             r.install("C:\\BBS\\GSZ.EXE", "exit 0\n");
         },
         "port 2 sb -y %RULES%", "MYRULES.TXT successfully downloaded...", "Y\r\n" + ok, ""},
        {"XMODEM, exit 1", "x", [](OfferRun& r) { r.install("C:\\BBS\\DSZ.EXE", "exit 1\n"); },
         "port 2 sx %RULES%", "DSZ executed but returned an error other than 0 (Zero)", "X\r\n",
         ""},
        {"killed by a signal", "z",
         [](OfferRun& r) { r.install("C:\\BBS\\DSZ.COM", "kill -KILL $$\n"); },
         "port 2 sz -m %RULES%", "DSZ executed but returned an error other than 0 (Zero)", "Z\r\n",
         ""},
        {"no rules file", "z",
         [](OfferRun& r) {
             r.bbs.omit_file("MYRULES.TXT");
             r.install("C:\\BBS\\DSZ.COM", "exit 0\n");
         },
         "", "MYRULES.TXT not found. Transfer Aborted...", "Z\r\n" + bbs_side, ""},
        {"no program", "z", [](OfferRun&) {}, "", "DSZ Not found in your DOS Path...",
         "Z\r\n" + bbs_side, ""},
        {"no program in a BBS directory that is not there", "z",
         [](OfferRun& r) {
             r.after_start_up = [] {
                 session::run.config.set_bbs_path("C:\\NOBBS");
                 validation::offer_rules_download();
             };
         },
         "", "DSZ Not found in your DOS Path...", "Z\r\n" + bbs_side,
         "DosError Occured - ERROR[3]"},
        {"a program that cannot start", "z",
         [](OfferRun& r) {
             r.install("C:\\BBS\\DSZ.COM", "exit 0\n");
             chmod(r.host("C:\\BBS\\DSZ.COM").c_str(), 0644);
         },
         "", "DOS error executing DSZ", "Z\r\n", "DosError Occured - ERROR[5]"},
    };
    for (const Case& c : cases) {
        OfferRun run;
        c.set_up(run);
        run.script.expect("rules now? ").send("Y").expect("Choices:").send(c.key);
        const auto r = run.run();
        EXPECT_EQ(r.exit_code, 0) << c.what;
        EXPECT_THAT(r.transcript, HasSubstr(kMenu + c.told + "\r\n" + kClosing)) << c.what;
        std::string tail = c.tail;
        if (const auto at = tail.find("%RULES%"); at != std::string::npos)
            tail.replace(at, 7, run.host("C:\\DOOR\\MYRULES.TXT"));
        EXPECT_EQ(run.ran(), tail.empty() ? "" : tail + "\n") << c.what;
        const auto lines = log_body(r.activity_log);
        ASSERT_GE(lines.size(), 4u) << c.what;
        EXPECT_EQ(lines[lines.size() - 4], c.log) << c.what;
        if (c.dos_error_line.empty()) {
            EXPECT_THAT(r.error_log, Not(HasSubstr("DosError"))) << c.what;
        } else {
            EXPECT_THAT(r.error_log, HasSubstr(c.dos_error_line + "\r\n")) << c.what;
        }
    }
}

}  // namespace
