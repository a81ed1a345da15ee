// quorix10 --check and --dry-run, the real program on sample set-ups: what they find, that
// they change nothing on disk, and that a dry run reaches the outcome the door reaches.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "tests/scenario/door_run.h"
#include "tests/support/callers.h"
#include "tests/support/child_process.h"

namespace {

using scenario::DoorRun;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

using testing_support::tree_bytes;
using testing_support::unwrapped;

// A machine setting for a run: a value, or none (unset).
using Setting = std::pair<const char*, std::optional<std::string>>;

// The program run as a sysop runs it, in the door's directory (or `cwd`), with the tree's
// drives and COM2 wired to a network serial port the rehearsal never contacts, unless
// `settings` says otherwise.
testing_support::ChildResult program(DoorRun& run, const std::vector<std::string>& args,
                                     const std::vector<Setting>& settings = {},
                                     const std::string& cwd = "") {
    const std::string door = cwd.empty() ? run.host(run.bbs.door_dir) : cwd;
    return testing_support::run_in_child([&] {
        if (chdir(door.c_str()) != 0) _exit(120);
        for (const auto& [letter, dir] : run.bbs.drives)
            setenv((std::string("QUORIX_DRIVE_") + letter).c_str(), dir.c_str(), 1);
        setenv("QUORIX_COM2", "rfc2217:127.0.0.1:9", 1);
        for (const auto& [name, value] : settings) {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
        std::vector<std::string> argv = {QUORIX10_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        testing_support::exec_program(argv);
    });
}

TEST(Check, TheSampleBbsIsAllOkAndNothingChanges) {
    DoorRun run;
    run.build();
    const auto before = tree_bytes(run.dir().path());
    const auto r = program(run, {"--check"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_THAT(r.out, Not(HasSubstr("warn "))) << r.out;
    EXPECT_THAT(r.out, Not(HasSubstr("fail "))) << r.out;
    EXPECT_THAT(r.out, HasSubstr("ok   C:\\BBS\\STATUS.DAT"));
    EXPECT_EQ(tree_bytes(run.dir().path()), before) << "no log, no busy file, nothing written";
}

// A damage: a directory where the tree has the file at the DOS path.
std::function<void(DoorRun&)> directory_in_place_of(const char* dos_path) {
    return [dos_path](DoorRun& r) {
        if (!r.built()) r.build();
        const std::string file = r.host(dos_path);
        fs::remove(file);
        fs::create_directory(file);
    };
}

TEST(Check, EachDamageGivesItsFinding) {
    const struct {
        const char* what;
        std::function<void(DoorRun&)> damage;
        const char* finding;
        bool fails;
        std::vector<Setting> settings = {};
    } cases[] = {
        {"no configuration",
         [](DoorRun& r) {
             r.build();
             fs::remove(r.host("C:\\DOOR\\QRIX100.DAT"));
         },
         "fail C:\\DOOR\\QRIX100.DAT: DOS error 2 (file not found): every call ends with 2 (run "
         "qrixcfg here)",
         true},
        {"a BBS path given as a host path",
         [](DoorRun& r) { r.bbs.config.set("bbs_path", "/srv/bbs"); },
         "fail /srv/bbs\\STATUS.DAT: DOS error 3 (path not found): not a DOS path: \"/srv/bbs\" "
         "has "
         "forward slashes (a DOS path is a drive letter, a colon and backslashes, as "
         "C:\\BBS\\DATA): every call ends with 3",
         true},
        {"a BBS path on a drive with no directory",
         [](DoorRun& r) { r.bbs.config.set("bbs_path", "D:\\BBS"); },
         "fail D:\\BBS\\STATUS.DAT: DOS error 3 (path not found): drive D: has no host directory "
         "(QUORIX_DRIVE_D is not set): every call ends with 3",
         true},
        {"a BBS path longer than a DOS name that is not there",
         [](DoorRun& r) { r.bbs.config.set("bbs_path", "C:\\BULLETINBOARD"); },
         "fail C:\\BULLETINBOARD\\STATUS.DAT: DOS error 3 (path not found): the directory "
         "C:\\BULLETINBOARD is not there: \"BULLETINBOARD\" is longer than a DOS name (8.3); "
         "neither it nor \"BULLETIN\" is there: every call ends with 3",
         true},
        {"a directory in STATUS.DAT's place", directory_in_place_of("C:\\BBS\\STATUS.DAT"),
         "fail C:\\BBS\\STATUS.DAT: DOS error 5 (file access denied): a directory is in its "
         "place: every call ends with 3",
         true},
        {"a bad-number list that is a directory", directory_in_place_of("C:\\DOOR\\QRIX_BAD.FON"),
         "fail C:\\DOOR\\QRIX_BAD.FON: DOS error 5 (file access denied): a directory is in its "
         "place: every call ends with 5 at its screening",
         true},
        {"a pre-validation list that is a directory",
         directory_in_place_of("C:\\DOOR\\PRE_VAL.LST"),
         "warn C:\\DOOR\\PRE_VAL.LST: DOS error 5 (file access denied): a directory is in its "
         "place: the door takes it for no list",
         false},
        {"a template that is a directory", directory_in_place_of("C:\\DOOR\\VALDUSER.TPL"),
         "fail C:\\DOOR\\VALDUSER.TPL: DOS error 5 (file access denied): a directory is in its "
         "place: every letter ends the door with 5 (that letter's)",
         true},
        {"no e-mail board directory",
         [](DoorRun& r) {
             r.build();
             fs::remove_all(r.host("C:\\BBS\\MSGS\\EMAIL"));
         },
         "fail C:\\BBS\\MSGS\\EMAIL: DOS error 3 (path not found): the directory "
         "C:\\BBS\\MSGS\\EMAIL is not there: the e-mail board's new N.MSG cannot be made: every "
         "letter ends the door with 3",
         true},
        {"no drive C: set",
         [](DoorRun&) {},
         "note QUORIX_DRIVE_C: not set, so C: is the host's root /:",
         true,
         {{"QUORIX_DRIVE_C", std::nullopt}}},
        {"no COM port wired",
         [](DoorRun&) {},
         "warn QUORIX_COM1 to QUORIX_COM4: none is set: no COM port has a UART, and every call "
         "ends with 12 at its first wait",
         false,
         {{"QUORIX_COM2", std::nullopt}}},
        {"a COM port wired to neither kind of line",
         [](DoorRun&) {},
         "fail COM2 (/dev/ttyS0): expected tty:DEVICE or rfc2217:HOST:PORT: every start of the "
         "door ends with 255",
         true,
         {{"QUORIX_COM2", "/dev/ttyS0"}}},
        {"a network serial port without its port",
         [](DoorRun&) {},
         "fail COM2 (rfc2217:localhost): \"localhost\" is not HOST:PORT: COM2 gets no UART, and a "
         "call on it ends with 12 at its first wait",
         true,
         {{"QUORIX_COM2", "rfc2217:localhost"}}},
        {"a network serial port's port out of range",
         [](DoorRun&) {},
         "fail COM2 (rfc2217:127.0.0.1:70000): the port \"70000\" is neither a number from 1 to "
         "65535 nor a service name",
         true,
         {{"QUORIX_COM2", "rfc2217:127.0.0.1:70000"}}},
        {"a network serial port as it should be", [](DoorRun&) {},
         "note COM2 (rfc2217:127.0.0.1:9): host 127.0.0.1, port 9; the server is not contacted by "
         "the check",
         false},
        {"a tty that is not there",
         [](DoorRun&) {},
         "fail COM1 (tty:/dev/quorix-no-such-tty): /dev/quorix-no-such-tty is not there: COM1 gets "
         "no UART",
         true,
         {{"QUORIX_COM1", "tty:/dev/quorix-no-such-tty"}}},
        {"a tty that is a plain file",
         [](DoorRun&) {},
         "fail COM1 (tty:/etc/hostname): /etc/hostname is not a character device (a serial port is "
         "one)",
         true,
         {{"QUORIX_COM1", "tty:/etc/hostname"}}},
        {"a key VALIDATE.DAT lacks", [](DoorRun& r) { r.bbs.config.set("validation_key", "Q"); },
         "lack the configured key \"Q\": every call ends with 14", true},
        {"no SHORTMSG.DAT", [](DoorRun& r) { r.bbs.shortmsg_dat = mkbbs::Place::none; },
         "SHORTMSG.DAT: DOS error 2 (file not found): every validation ends with 19", true},
        {"no translation list", [](DoorRun& r) { r.bbs.omit_file("QRIXFON.LST"); },
         "fail C:\\DOOR\\QrixFon.lst: DOS error 2 (file not found): every call ends with 6", true},
        {"a translation line without a slash",
         [](DoorRun& r) { r.bbs.put_file("QRIXFON.LST", "1-555-/\r\n1-212-\r\n"); },
         "warn QrixFon.lst line 2: no \"/\": the line is skipped", false},
        {"a prefix that never matches",
         [](DoorRun& r) { r.bbs.put_file("QRIXFON.LST", "555-/\r\n"); },
         "warn QrixFon.lst line 1: the prefix \"555-\" never matches", false},
        {"a rule never reached",
         [](DoorRun& r) { r.bbs.put_file("QRIXFON.LST", "/9,\r\n1-555-/\r\n"); },
         "warn QrixFon.lst line 2: never reached", false},
        {"a bad-number line with a blank at its end",
         [](DoorRun& r) { r.bbs.put_file("QRIX_BAD.FON", "555-555-1212\r\n555-123-4567 \r\n"); },
         "warn QRIX_BAD.FON line 2: \"555-123-4567 \": its blanks are part of the pattern", false},
        {"a pattern refusing every number",
         [](DoorRun& r) { r.bbs.put_file("QRIX_BAD.FON", "-\r\n"); },
         "warn QRIX_BAD.FON line 1: \"-\" refuses every number", false},
        {"KEY= without a letter",
         [](DoorRun& r) { r.bbs.put_file("PRE_VAL.LST", "555-123-4567 JOHN SMITH KEY=\r\n"); },
         "warn PRE_VAL.LST line 1: KEY= ends the line, naming no key: the line is passed over",
         false},
        {"a pre-validation line without a key word",
         [](DoorRun& r) { r.bbs.put_file("PRE_VAL.LST", "555-123-4567 JOHN SMITH MONKEY=A\r\n"); },
         "warn PRE_VAL.LST line 1: no key word (KEY= with no letter or digit right before it): "
         "the line is never used",
         false},
        // A file the door writes with another name on the host: the writes reach it too, and
        // a list written anew leaves it behind.
        {"USER.LST linked to a name outside the drive map",
         [](DoorRun& r) {
             r.build();
             fs::create_hard_link(r.host("C:\\BBS\\DATA\\USER.LST"), r.dir() / "USERS.BAK");
         },
         "note C:\\BBS\\DATA\\User.lst: 1 other name on the host (a hard link): what the door "
         "writes reaches them too, also one outside the drive map",
         false},
        {"PRE_VAL.LST with two other names",
         [](DoorRun& r) {
             r.build();
             fs::create_hard_link(r.host("C:\\DOOR\\PRE_VAL.LST"), r.host("C:\\DOOR\\PRE_VAL.BAK"));
             fs::create_hard_link(r.host("C:\\DOOR\\PRE_VAL.LST"), r.dir() / "PREVAL.TXT");
         },
         "note C:\\DOOR\\PRE_VAL.LST: 2 other names on the host (a hard link): the door writes it "
         "anew through its work file, so the other names keep the bytes they had",
         false},
        {"a pre-validation key VALIDATE.DAT lacks",
         [](DoorRun& r) {
             r.bbs.put_file("PRE_VAL.LST", "x\r\n555-123-4567 JOHN SMITH KEY=Z\r\n");
         },
         "warn PRE_VAL.LST line 2: KEY=Z names a key VALIDATE.DAT lacks", false},
        {"a list saved with LF line ends",
         [](DoorRun& r) { r.bbs.put_file("QRIX_BAD.FON", "555-555-1212\n212-555-\n"); },
         "note QRIX_BAD.FON: LF line ends (as a Linux editor saves them): each is read as a line "
         "end, as CR LF is",
         false},
        {"a screen saved with LF line ends",
         [](DoorRun& r) { r.bbs.put_file("OKAY2VAL.CLR", "\x1b[1;32m   local.\x1b[0m\n"); },
         "note OKAY2VAL.CLR: LF line ends", false},
        {"a template saved with LF line ends",
         [](DoorRun& r) { r.bbs.put_file("NOTLOCAL.TPL", "Dear ^UR,\n"); },
         "note NOTLOCAL.TPL: LF line ends", false},
        {"a screen without .MSG", [](DoorRun& r) { r.bbs.omit_file("OKAY2VAL.MSG"); },
         "warn OKAY2VAL.MSG: the approved screen is missing: callers without ANSI see nothing",
         false},
        {"a template missing", [](DoorRun& r) { r.bbs.omit_file("NOTLOCAL.TPL"); },
         "warn NOTLOCAL.TPL: missing: that letter is not written", false},
        {"the rules offered with no rules file",
         [](DoorRun& r) {
             r.bbs.config.set("rules_downloadable", "1");
             r.bbs.omit_file("MYRULES.TXT");
         },
         "fail MYRULES.TXT: the rules file is missing", true},
        {"the rules offered with no transfer program",
         [](DoorRun& r) {
             r.bbs.config.set("rules_downloadable", "1");
             r.bbs.omit_file("C:\\BBS\\DSZ.COM");
         },
         "fail DSZ: the transfer program is not in C:\\BBS nor on the PATH", true},
        {"a busy file left behind", [](DoorRun& r) { r.bbs.put_file("QRIXNODE.BSY", "x\r\n"); },
         "warn QRIXNODE.BSY: there: a door runs now, or one that did not end", false},
        {"a USER.LST cut short",
         [](DoorRun& r) {
             r.build();
             const std::string users = r.host("C:\\BBS\\DATA\\USER.LST");
             fs::resize_file(users, fs::file_size(users) - 100);
         },
         "warn C:\\BBS\\DATA\\User.lst: 73025 bytes: not a whole number of 585-byte records",
         false},
        {"a log in a directory that does not exist",
         [](DoorRun& r) { r.bbs.config.set("log_file", "C:\\NOWHERE\\Q.LOG"); },
         "fail C:\\NOWHERE\\Q.LOG: DOS error 3 (path not found): the directory C:\\NOWHERE is not "
         "there: the door ends with 3 at the first lines it logs",
         true},
        {"a list whose read fails",
         [](DoorRun& r) {
             r.build();
             const std::string list = r.host("C:\\DOOR\\QRIX_BAD.FON");
             fs::remove(list);
             fs::create_symlink("/proc/self/mem", list);
             r.bbs.drives['P'] = "/proc/self";  // the link stays inside the drive map
         },
         "fail C:\\DOOR\\QRIX_BAD.FON: I/O error 100 (disk read error): a read fails", true},
        {"a data directory that is a link out of the drive map",
         [](DoorRun& r) {
             r.build();
             fs::rename(r.host("C:\\BBS\\DATA"), r.dir() / "DATA");
             fs::create_directory_symlink(r.dir() / "DATA", r.host("C:\\BBS\\DATA"));
         },
         "fail C:\\BBS\\DATA: a link out of the drive map: the door cannot reach it (DOS error 3)",
         true},
        {"no number may be validated", [](DoorRun& r) { r.bbs.config.set("phone_vals", "0"); },
         "warn QRIX100.DAT [C] # of Phone Vals.: 0: every number is refused", false},
        {"two hang-up members", [](DoorRun& r) { r.bbs.config.set("hangup_type", "0x06"); },
         "warn QRIX100.DAT [K] Hangup on User: set byte 6 holds other than one member", false},
    };
    for (const auto& c : cases) {
        DoorRun run;
        c.damage(run);
        if (!run.built()) run.build();
        const auto before = tree_bytes(run.dir().path());
        const auto r = program(run, {"--check"}, c.settings);
        EXPECT_THAT(unwrapped(r.out), HasSubstr(c.finding)) << c.what << "\n" << r.out;
        EXPECT_EQ(r.exit_code, c.fails ? 1 : 0) << c.what << "\n" << r.out;
        EXPECT_EQ(tree_bytes(run.dir().path()), before) << c.what;
    }
}

// What a rehearsal prints comes from the host's records: their control bytes (an OSC title,
// a DCS, 8-bit CSI) reach the sysop's terminal as \x escapes, never raw.
TEST(Rehearsal, ControlBytesFromTheRecordsArePrintedEscaped) {
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::function<void(DoorRun&)> set_up;
        const char* shown;
    } cases[] = {
        {"--check: the BBS name with an OSC and a DCS",
         {"--check"},
         [](DoorRun& r) {
             r.bbs.status.set("bbs_name",
                              "FOX \x1b]0;PWNED\x07"
                              "BBS \x1bP1$r\x1b\\");
         },
         "the BBS is \"FOX \\x1B]0;PWNED\\x07BBS \\x1BP1$r\\x1B\\\""},
        {"--check: the sysop's name with 8-bit CSI",
         {"--check"},
         [](DoorRun& r) {
             r.bbs.status.set("sysop_name",
                              "FRED \x9b"
                              "2J FOX");
         },
         "the sysop \"FRED \\x9B2J FOX\""},
        {"--dry-run: the caller's name with an OSC",
         {"--dry-run", "555-123-4567", "123"},
         [](DoorRun& r) { r.bbs.user(123).set("real_name", "JOHN \x1b]0;PWNED\x07SMITH"); },
         "screening \"555-123-4567\" for JOHN \\x1B]0;PWNED\\x07SMITH #123"},
    };
    for (const auto& c : cases) {
        DoorRun run;
        c.set_up(run);
        run.build();
        const auto r = program(run, c.args);
        EXPECT_EQ(r.exit_code, 0) << c.what << "\n" << r.out << r.err;
        EXPECT_THAT(unwrapped(r.out), HasSubstr(c.shown)) << c.what << "\n" << r.out;
        for (const char ch : r.out) {
            const auto byte = static_cast<unsigned char>(ch);
            EXPECT_TRUE(ch == '\n' ||
                        (byte >= 0x20 && byte != 0x7F && (byte < 0x80 || byte > 0x9F)))
                << c.what << ": byte " << int(byte) << " reaches the terminal";
        }
    }
}

// The dry run's outcome and what the door does with the same number and lists, the caller
// confirming the number and declining an approved callback.
TEST(DryRun, ReachesTheOutcomeTheDoorReaches) {
    const struct {
        const char* what;
        const char* user;
        const char* number;
        std::function<void(DoorRun&)> set_up;
        const char* outcome;
        int door_exit;
        const char* door_log;
        std::function<void(DoorRun&)> damage = nullptr;  // to the tree once it is written
    } cases[] = {
        // A list that is there but cannot be opened: told where the door meets it, and the
        // account ends where the door does.
        {"a bad-number list that cannot be opened", "123", "555-123-4567", [](DoorRun&) {},
         "outcome: file-error: the door ends with 5 (C:\\DOOR\\QRIX_BAD.FON: DOS error 5 (file "
         "access denied))",
         5, "Validation attempt on", directory_in_place_of("C:\\DOOR\\QRIX_BAD.FON")},
        {"a pre-validation list that cannot be opened", "124", "555-222-3333", [](DoorRun&) {},
         "outcome: approved", 17, "User answered \"No\"",
         directory_in_place_of("C:\\DOOR\\PRE_VAL.LST")},
        {"a translation list that cannot be opened", "123", "555-123-4567", [](DoorRun&) {},
         "outcome: no-translation-list", 6, "Validation attempt on",
         directory_in_place_of("C:\\DOOR\\QRIXFON.LST")},
        {"a local number", "123", "555-123-4567", [](DoorRun&) {}, "outcome: approved", 17,
         "User answered \"No\""},
        {"a bad number", "123", "555-555-1212", [](DoorRun&) {}, "outcome: refused", 7,
         "User Entered an Illegal Phone# 555-555-1212"},
        {"a pre-validated caller", "124", "555-222-3333", [](DoorRun&) {}, "outcome: pre-validated",
         0, "Pre-Validation Check on User Passed!"},
        {"a long-distance number", "123", "212-555-0000", [](DoorRun&) {}, "outcome: not-local", 0,
         "1-212-555-0000 is not a local call!"},
        {"a number validated before", "123", "555-123-4567",
         [](DoorRun& r) { r.bbs.put_file("QRIXTRSH.FON", "555-123-4567 ;DATA\r\n"); },
         "outcome: validated-too-often", 0, "123-4567 has already been validated!"},
        {"long distance allowed", "123", "555-123-4567",
         [](DoorRun& r) {
             r.bbs.put_file("QRIXFON.LST", "1-555-/1-555-\r\n");
             r.bbs.config.set("allow_ld_calls", "1");
         },
         "outcome: approved", 17, "User answered \"No\""},
        {"no translation list", "123", "555-123-4567",
         [](DoorRun& r) { r.bbs.omit_file("QRIXFON.LST"); }, "outcome: no-translation-list", 6,
         "Validation attempt on"},
    };
    for (const auto& c : cases) {
        DoorRun dry;
        c.set_up(dry);
        dry.bbs.user(std::stoi(c.user)).set("voice_phone", c.number);
        dry.build();
        if (c.damage) c.damage(dry);
        const auto before = tree_bytes(dry.dir().path());
        const auto r = program(dry, {"--dry-run", c.number, c.user});
        EXPECT_EQ(r.exit_code, 0) << c.what << r.err;
        EXPECT_THAT(unwrapped(r.out), HasSubstr(c.outcome)) << c.what << "\n" << r.out;
        EXPECT_EQ(tree_bytes(dry.dir().path()), before)
            << c.what << ": PRE_VAL.LST and all untouched";

        DoorRun door;
        c.set_up(door);
        door.bbs.user(std::stoi(c.user)).set("voice_phone", c.number);
        door.args[2] = c.user;
        if (c.damage) c.damage(door);
        testing_support::declines_the_callback(door.script);
        const auto d = door.run();
        EXPECT_EQ(d.exit_code, c.door_exit) << c.what;
        EXPECT_THAT(d.activity_log, HasSubstr(c.door_log)) << c.what;
    }
}

// A line of PRE_VAL.LST that holds the caller's number but is passed over is told with the
// rule that refused it; a line for another number is not told.
TEST(DryRun, SaysWhichRuleRefusedEachLineHoldingTheNumber) {
    DoorRun dry;
    dry.bbs.put_file("PRE_VAL.LST",
                     "* 555-123-4567 JOHN SMITH KEY=A\r\n"
                     "555-123-45678 JOHN SMITH KEY=A\r\n"
                     "555-123-4567 JOHN SMITH MONKEY=A\r\n"
                     "555-123-4567 JOHN SMITH KEY=\r\n"
                     "555-123-4567;JOHN SMITHERS;KEY=A\r\n"
                     "555-123-4567;JOHN SMITH;KEY=Z\r\n"
                     "555-999-0000 JOHN SMITH KEY=A\r\n");
    dry.build();
    const auto r = program(dry, {"--dry-run", "555-123-4567", "123"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string passed = " holds the number but is passed over: ";
    for (const std::string& told :
         {"PRE_VAL.LST line 1 \"* 555-123-4567 JOHN SMITH KEY=A\"" + passed +
              "it begins with \"*\", used already",
          "PRE_VAL.LST line 2 \"555-123-45678 JOHN SMITH KEY=A\"" + passed +
              "a digit or a dash runs on from the number (only 1- may stand before it)",
          "PRE_VAL.LST line 3 \"555-123-4567 JOHN SMITH MONKEY=A\"" + passed +
              "no key word (KEY= with no letter or digit right before it)",
          "PRE_VAL.LST line 4 \"555-123-4567 JOHN SMITH KEY=\"" + passed +
              "KEY= ends the line, naming no key",
          "PRE_VAL.LST line 5 \"555-123-4567;JOHN SMITHERS;KEY=A\"" + passed + "the name \"JOHN "
              "SMITH\" is not in it with no letter or digit right before and after it",
          "PRE_VAL.LST line 6 \"555-123-4567;JOHN SMITH;KEY=Z\"" + passed +
              "its key \"Z\" is not in VALIDATE.DAT"})
        EXPECT_THAT(testing_support::unwrapped(r.out), HasSubstr("pre-validation: " + told))
            << r.out;
    EXPECT_THAT(r.out, Not(HasSubstr("line 7"))) << "another number's line";
    EXPECT_THAT(r.out, HasSubstr("outcome: approved"));
}

}  // namespace
