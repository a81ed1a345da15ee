// The whole editor on a fresh directory with scripted keys: the file it creates, the screen
// it shows, each option's input rule down to the bytes of QRIX100.DAT, and its ends (ESC,
// a signal, an I/O error).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <functional>

#include "pc/bios/bios.h"
#include "records/config_record.h"
#include "tests/unit/editor/editor_rig.h"

namespace {

using namespace pc::bios;
using editor_test::EditorResult;
using editor_test::EditorRun;
using editor_test::keys;
using records::ConfigRecord;
using namespace std::string_literals;

constexpr std::size_t kRecordSize = 390;

std::string bytes_of(const ConfigRecord& config) {
    return std::string(config.bytes.begin(), config.bytes.end());
}

// A string field's bytes as written: the length byte, then the characters.
std::string counted(std::string_view text) {
    return std::string(1, static_cast<char>(text.size())) + std::string(text);
}

std::string byte(std::uint8_t value) { return std::string(1, static_cast<char>(value)); }

// The text of the screen row from the column on (the editor's screens are ASCII).
std::string at(const EditorResult& r, int row, int column, std::size_t length) {
    const std::string line = r.row(row);
    return line.size() < static_cast<std::size_t>(column) ? std::string()
                                                          : line.substr(column - 1, length);
}

TEST(EditorProgram, FreshDirectoryAndEscLeaveTheDefaults) {
    EditorRun run;
    run.keys = keys({kKeyEscape});
    const EditorResult r = run.run();
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    ASSERT_TRUE(r.file_exists);
    ASSERT_EQ(r.file.size(), kRecordSize);
    EXPECT_EQ(r.file, bytes_of(ConfigRecord::defaults()));
    // A few fields by hand.
    EXPECT_EQ(r.file.substr(0, 7), counted("C:\\BBS"));
    EXPECT_EQ(r.file.substr(41, 15), counted("ATM1X4V1S0=0H0"));
    EXPECT_EQ(r.file.substr(151, 13), "~\x05\x01\x03\x01\x01\x01\x00\x02\x00\x01\x02\x00"s);
    EXPECT_EQ(r.file.substr(164, 9), counted("QRIXOPEN"));
    EXPECT_EQ(r.file.substr(376, 14), "\x01" + counted("QRIXTRSH.FON"));
    // The screen showed them.
    EXPECT_EQ(at(r, 3, 1, 26), "[A] Validation Key     : ~");
    EXPECT_EQ(at(r, 6, 40, 28), "[H] Protocol GSZ/DSZ   : DSZ");
    EXPECT_EQ(at(r, 8, 1, 30), "[K] Hangup on User     : Never");
    EXPECT_EQ(at(r, 6, 1, 30), "[G] Rules are DL'able  : FALSE");
    EXPECT_EQ(at(r, 7, 1, 30), "[I] Allow LD Calls     : FALSE");
}

TEST(EditorProgram, ScreenShowsEveryLabelAtItsPlace) {
    struct Label {
        int row;
        int column;
        const char* text;  // the label and the default value after it
    };
    const Label labels[] = {
        {3, 1, "[A] Validation Key     : ~"},
        {3, 40, "[B] Dial Attempts      : 5"},
        {4, 1, "[C] # of Phone Vals.   : 1"},
        {4, 40, "[D] Timeout Minutes    : 3"},
        {5, 1, "[E] Send BEEPS [y/n]   : TRUE"},
        {5, 40, "[F] Allow FON Change   : TRUE"},
        {6, 1, "[G] Rules are DL'able  : FALSE"},
        {6, 40, "[H] Protocol GSZ/DSZ   : DSZ"},
        {7, 1, "[I] Allow LD Calls     : FALSE"},
        {7, 40, "[J] Add SysOp Comment  : TRUE"},
        {8, 1, "[K] Hangup on User     : Never"},
        {8, 40, "[L] # of User Abort    : 0"},
        {9, 1, "[M] Add VOICE to Trash : TRUE"},
        {10, 1, "[N] Path to your BBS   : C:\\BBS"},
        {11, 1, "[O] Modem Init String  : ATM1X4V1S0=0H0"},
        {12, 1, "[P] Pre-Dial String    : ATDT"},
        {13, 1, "[Q] Opening Screen     : QRIXOPEN"},
        {14, 1, "[R] Not Local Screen   : NOTLOCAL"},
        {15, 1, "[S] Pre-Validate MSG   : OKAY2VAL"},
        {16, 1, "[T] Post-Validate MSG  : AFTERVAL"},
        {17, 1, "[U] Already Val'd MSG  : TRASHFON"},
        {18, 1, "[V] Pre-DL-Rules MSG   : PRE-DOWN"},
        {19, 1, "[W] BBS Rules File     : MYRULES.TXT"},
        {20, 1, "[X] Trashcan FON List  : QRIXTRSH.FON"},
        {21, 1, "[Y] Quorix Logfile     : QUORIX10.LOG"},
        {22, 1, "[Z] Log Level to Use   : 1"},
        {24, 1, "Make Changes - (A-Y), [ESC]=Quit [?]"},
    };
    EditorRun run;
    run.keys = keys({kKeyEscape});
    const EditorResult r = run.run();
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    EXPECT_EQ(r.row(1), " Quorix v1.0a1 - \"Velmorant\" - Configuration" + std::string(36, ' '));
    const std::string blank(80, ' ');
    for (const int row : {2, 23, 25}) EXPECT_EQ(r.row(row), blank) << "row " << row;
    for (const Label& l : labels) {
        const std::string text = l.text;
        EXPECT_EQ(at(r, l.row, l.column, text.size()), text) << l.text;
        // Nothing else in the row up to the next label (column 40) or the row's end.
        const int next = l.column == 1 && l.row <= 8 ? 40 : 81;
        const std::size_t rest = next - l.column - text.size();
        EXPECT_EQ(at(r, l.row, l.column + static_cast<int>(text.size()), rest),
                  std::string(rest, ' '))
            << l.text;
    }
}

// The record the option cases start from: the defaults with a few values that differ from
// what the cases store.
ConfigRecord base_record() {
    ConfigRecord c = ConfigRecord::defaults();
    c.set_timeout_minutes(9);
    c.set_dial_attempts(9);
    return c;
}

struct OptionCase {
    const char* what;
    std::vector<std::uint16_t> codes;  // ESC is added at the end
    std::size_t offset;
    std::string stored;  // the bytes expected from the offset on; all others as before
    std::function<void(ConfigRecord&)> setup = {};
    int row = 0;  // a screen text expected after the redraw, when row is not 0
    int column = 0;
    std::string shown = {};
};

void run_cases(const std::vector<OptionCase>& cases) {
    for (const OptionCase& c : cases) {
        ConfigRecord before = base_record();
        if (c.setup) c.setup(before);
        EditorRun run;
        run.file = bytes_of(before);
        run.keys = c.codes;
        run.keys.push_back(kKeyEscape);
        const EditorResult r = run.run();
        ASSERT_EQ(r.exit_code, 0) << c.what << ": " << r.stderr_text;
        std::string expected = bytes_of(before);
        expected.replace(c.offset, c.stored.size(), c.stored);
        EXPECT_EQ(r.file, expected) << c.what;
        if (c.row != 0) {
            EXPECT_EQ(at(r, c.row, c.column, c.shown.size()), c.shown) << c.what;
        }
    }
}

TEST(EditorOptions, TimeoutLineIsADecimalIntegerOrThree) {
    const std::size_t d = ConfigRecord::kTimeoutMinutes;
    run_cases({
        {"empty line", keys({"D\r"}), d, byte(3)},
        {"abc", keys({"Dabc\r"}), d, byte(3)},
        {"5x", keys({"D5x\r"}), d, byte(3)},
        {"7 and a blank", keys({"D7 \r"}), d, byte(3)},
        {"a sign alone", keys({"D-\r"}), d, byte(3)},
        {"a blank and 7", keys({"D 7\r"}), d, byte(7), {}, 4, 40, "[D] Timeout Minutes    : 7"},
        {"300 modulo 256", keys({"D300\r"}), d, byte(44)},
        {"-1 is 255", keys({"D-1\r"}), d, byte(255)},
        {"+12", keys({"D+12\r"}), d, byte(12)},
        {"a long number modulo 256", keys({"D99999999999999999999\r"}), d,
         byte(255)},  // 10^20 is a multiple of 256
        {"Backspace in the line", keys({"D8", kKeyBackspace, "6\r"}), d, byte(6)},
    });
}

TEST(EditorOptions, NumbersWaitForALineWithANumber) {
    run_cases({
        {"[B] empty line, then 12 abc",
         keys({"B\r12 abc\r"}),
         ConfigRecord::kDialAttempts,
         byte(12),
         {},
         3,
         40,
         "[B] Dial Attempts      : 12"},
        {"[B] blanks, then a blank and 4", keys({"B   \r 4\r"}), ConfigRecord::kDialAttempts,
         byte(4)},
        {"[B] not a number, then 7", keys({"Babc\r5x 6\r7\r"}), ConfigRecord::kDialAttempts,
         byte(7)},
        {"[B] 300", keys({"B300\r"}), ConfigRecord::kDialAttempts, byte(44)},
        {"[C] -1", keys({"C-1\r"}), ConfigRecord::kPhoneVals, byte(255)},
        {"[L] 3",
         keys({"l3\r"}),
         ConfigRecord::kUserAborts,
         byte(3),
         {},
         8,
         40,
         "[L] # of User Abort    : 3"},
    });
}

TEST(EditorOptions, OneKeyAnswers) {
    const auto gsz = [](ConfigRecord& c) { c.set_transfer_program(1); };
    run_cases({
        {"[A] any key, upper-cased",
         keys({"aq"}),
         ConfigRecord::kValidationKey,
         "Q",
         {},
         3,
         1,
         "[A] Validation Key     : Q"},
        {"[A] ESC is a key too", keys({"A", kKeyEscape}), ConfigRecord::kValidationKey, byte(27)},
        {"[A] an extended key stores its 0; its scan code (F1: ';') reaches the menu",
         keys({"A", kKeyF1}), ConfigRecord::kValidationKey, byte(0)},
        {"[E] n",
         keys({"En"}),
         ConfigRecord::kSendBeeps,
         byte(0),
         {},
         5,
         1,
         "[E] Send BEEPS [y/n]   : FALSE"},
        {"[F] N", keys({"FN"}), ConfigRecord::kAllowFonChange, byte(0)},
        {"[G] y",
         keys({"gy"}),
         ConfigRecord::kRulesDownloadable,
         byte(1),
         {},
         6,
         1,
         "[G] Rules are DL'able  : TRUE "},
        {"[I] other keys and ESC passed over", keys({"I", kKeyEscape, "x1", kKeyF1, "Y"}),
         ConfigRecord::kAllowLdCalls, byte(1)},
        {"[J] n", keys({"Jn"}), ConfigRecord::kAddSysopComment, byte(0)},
        {"[M] n", keys({"mn"}), ConfigRecord::kAddVoiceToTrash, byte(0)},
        {"[H] 1",
         keys({"H1"}),
         ConfigRecord::kTransferProgram,
         byte(0x01),
         {},
         6,
         40,
         "[H] Protocol GSZ/DSZ   : GSZ"},
        {"[H] 2", keys({"h2"}), ConfigRecord::kTransferProgram, byte(0x02), gsz, 6, 40,
         "[H] Protocol GSZ/DSZ   : DSZ"},
        {"[H] other keys passed over", keys({"H3", kKeyEscape, "0y1"}),
         ConfigRecord::kTransferProgram, byte(0x01)},
        {"[K] 1",
         keys({"K1"}),
         ConfigRecord::kHangupType,
         byte(0x01),
         {},
         8,
         1,
         "[K] Hangup on User     : Always "},
        {"[K] 3",
         keys({"K3"}),
         ConfigRecord::kHangupType,
         byte(0x04),
         {},
         8,
         1,
         "[K] Hangup on User     : LD Only "},
        {"[K] 4",
         keys({"k4"}),
         ConfigRecord::kHangupType,
         byte(0x08),
         {},
         8,
         1,
         "[K] Hangup on User     : Bad PW Only "},
        {"[K] 5 after 0, 6 and ESC",
         keys({"K06", kKeyEscape, "5"}),
         ConfigRecord::kHangupType,
         byte(0x10),
         {},
         8,
         1,
         "[K] Hangup on User     : Bad PW or LD "},
        {"[Z] works although the line says A-Y",
         keys({"Z2"}),
         ConfigRecord::kLogLevel,
         byte(2),
         {},
         22,
         1,
         "[Z] Log Level to Use   : 2"},
        {"[Z] 3 passed over", keys({"z31"}), ConfigRecord::kLogLevel, byte(1),
         [](ConfigRecord& c) { c.set_log_level(2); }},
    });
}

TEST(EditorOptions, MenuKeys) {
    // [A] holds the extended key's 0, and [H] (from offset 151 on) GSZ.
    std::string zero_then_gsz = bytes_of(base_record()).substr(ConfigRecord::kValidationKey, 9);
    zero_then_gsz.front() = '\0';
    zero_then_gsz.back() = '\x01';
    run_cases({
        {"lower case", keys({"d7\r"}), ConfigRecord::kTimeoutMinutes, byte(7)},
        {"? does nothing", keys({"?d7\r"}), ConfigRecord::kTimeoutMinutes, byte(7)},
        {"digits and signs do nothing", keys({"1-+[d7\r"}), ConfigRecord::kTimeoutMinutes, byte(7)},
        {"Up's scan code 48h is H", keys({kKeyUp, "1"}), ConfigRecord::kTransferProgram,
         byte(0x01)},
        {"F7's scan code 41h is A", keys({key_f(7), "q"}), ConfigRecord::kValidationKey, "Q"},
        {"the extended key at [A]: 0 stored, Up's H opens [H]", keys({"A", kKeyUp, "1"}),
         ConfigRecord::kValidationKey, zero_then_gsz},
    });
}

TEST(EditorOptions, TextFields) {
    auto clear_then = [&](const char* letter, const char* text) {
        std::vector<std::uint16_t> codes = keys({letter});
        codes.insert(codes.end(), 12, kKeyBackspace);
        const auto typed = keys({text});
        codes.insert(codes.end(), typed.begin(), typed.end());
        return codes;
    };
    run_cases({
        {"[N] c:\\bbs\\ starts as C:\\BBS", keys({"N\r"}), 0, counted("C:\\BBS"),
         [](ConfigRecord& c) { c.set_bbs_path("c:\\bbs\\"); }, 10, 1,
         "[N] Path to your BBS   : C:\\BBS "},
        {"[N] every trailing backslash goes", keys({"N\r"}), 0, counted("D:\\KIV"),
         [](ConfigRecord& c) { c.set_bbs_path("d:\\kiv\\\\\\"); }},
        {"[N] typed lower case stays", keys({"N\\x\r"}), 0, counted("C:\\BBS\\x")},
        {"[Q] AB.MSG stores AB",
         clear_then("Q", "AB.MSG\r"),
         164,
         counted("AB"),
         {},
         13,
         1,
         "[Q] Opening Screen     : AB "},
        {"[Q] A.B stores A", clear_then("Q", "A.B\r"), 164, counted("A")},
        {"[Q] A.B over QRIXOPEN in overwrite", keys({"Q", kKeyHome, "A.B\r"}), 164, counted("A")},
        {"[Q] the initial text is upper-cased", keys({"Q\r"}), 164, counted("OPENING"),
         [](ConfigRecord& c) { c.set_opening_screen("opening"); }},
        {"[Q] ESC keeps the value", keys({"Q", kKeyHome, "xyz", kKeyEscape}), 164,
         counted("opening"), [](ConfigRecord& c) { c.set_opening_screen("opening"); }, 13, 1,
         "[Q] Opening Screen     : opening "},
        {"[R] 8 typed at most", clear_then("R", "ABCDEFGHIJ\r"), 200, counted("ABCDEFGH")},
        {"[S]", clear_then("S", "OK.ANS\r"), 173, counted("OK")},
        {"[T]", clear_then("T", "DONE\r"), 182, counted("DONE")},
        {"[U]", clear_then("U", "AGAIN\r"), 191, counted("AGAIN")},
        {"[V] RULES.ANS", clear_then("V", "RULES.ANS\r"), 209, counted("RULES")},
        {"[O] End and more", keys({"O", kKeyEnd, "M0\r"}), 41, counted("ATM1X4V1S0=0H0M0")},
        {"[P]", keys({"P", kKeyBackspace, kKeyBackspace, "DP\r"}), 120, counted("ATDP")},
        {"[W] in a field of 40", clear_then("W", "C:\\BBS\\RULES.TXT\r"), 218,
         counted("C:\\BBS\\RULES.TXT")},
        {"[X] 12 typed at most", clear_then("X", "TRASHCAN.LSTX\r"), 377, counted("TRASHCAN.LST")},
        {"[Y]", clear_then("Y", "C:\\LOGS\\Q.LOG\r"), 297, counted("C:\\LOGS\\Q.LOG")},
    });
}

TEST(EditorOptions, InsertModeStaysOnFromOneFieldToTheNext) {
    ConfigRecord before = ConfigRecord::defaults();
    EditorRun run;
    run.file = bytes_of(before);
    run.keys = keys({"N", kKeyInsert, kKeyHome, "X\r", "W", kKeyHome, "Y\r", kKeyEscape});
    const EditorResult r = run.run();
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    ConfigRecord after;
    std::copy(r.file.begin(), r.file.end(), after.bytes.begin());
    EXPECT_EQ(after.bbs_path(), "XC:\\BBS");
    EXPECT_EQ(after.rules_file(), "YMYRULES.TXT");
}

TEST(EditorScreen, SetsShowTheirFirstMemberAndBooleansAnyNonZeroByte) {
    struct Case {
        const char* what;
        std::function<void(ConfigRecord&)> setup;
        int row;
        int column;
        std::string shown;
    };
    const Case cases[] = {
        {"no hangup member", [](ConfigRecord& c) { c.set_hangup_type(0x00); }, 8, 1,
         "[K] Hangup on User     :" + std::string(15, ' ')},
        {"hangup bits 2 and 3", [](ConfigRecord& c) { c.set_hangup_type(0x0C); }, 8, 1,
         "[K] Hangup on User     : LD Only "},
        {"hangup bits 3 and 4", [](ConfigRecord& c) { c.set_hangup_type(0x18); }, 8, 1,
         "[K] Hangup on User     : Bad PW Only "},
        {"every hangup bit", [](ConfigRecord& c) { c.set_hangup_type(0xFF); }, 8, 1,
         "[K] Hangup on User     : Always "},
        {"a hangup bit past member 4", [](ConfigRecord& c) { c.set_hangup_type(0x20); }, 8, 1,
         "[K] Hangup on User     :" + std::string(15, ' ')},
        {"both protocols", [](ConfigRecord& c) { c.set_transfer_program(0x03); }, 6, 40,
         "[H] Protocol GSZ/DSZ   : GSZ"},
        {"no protocol", [](ConfigRecord& c) { c.set_transfer_program(0x00); }, 6, 40,
         "[H] Protocol GSZ/DSZ   : DSZ"},
        {"a boolean of 5", [](ConfigRecord& c) { c.set_u8_at(ConfigRecord::kAllowLdCalls, 5); }, 7,
         1, "[I] Allow LD Calls     : TRUE "},
    };
    for (const Case& c : cases) {
        ConfigRecord before = ConfigRecord::defaults();
        c.setup(before);
        EditorRun run;
        run.file = bytes_of(before);
        run.keys = keys({kKeyEscape});
        const EditorResult r = run.run();
        ASSERT_EQ(r.exit_code, 0) << c.what << ": " << r.stderr_text;
        EXPECT_EQ(at(r, c.row, c.column, c.shown.size()), c.shown) << c.what;
        EXPECT_EQ(r.file, bytes_of(before)) << c.what;
    }
}

TEST(EditorFile, EscWritesBackEveryByteOfRecordZeroAndNothingElse) {
    // Record 0 with bytes no editor would write (past the strings' lengths as well), and a
    // second record behind it.
    std::string record0(kRecordSize, '\0');
    for (std::size_t i = 0; i < kRecordSize; ++i)
        record0[i] = static_cast<char>(0x20 + (i * 37) % 95);
    const std::string record1(kRecordSize, '\xA5');
    EditorRun run;
    run.file = record0 + record1;
    run.keys = keys({kKeyEscape});
    EditorResult r = run.run();
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    EXPECT_EQ(r.file, record0 + record1);

    run.keys = keys({"d7\r", kKeyEscape});
    r = run.run();
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    std::string expected = record0;
    expected[ConfigRecord::kTimeoutMinutes] = 7;
    EXPECT_EQ(r.file, expected + record1);
}

TEST(EditorEnds, SignalBeforeEscLeavesTheFileAsItWas) {
    ConfigRecord before = base_record();
    before.set_bbs_path("E:\\HOST");
    EditorRun run;
    run.file = bytes_of(before);
    run.keys = keys({"d7\r", "h1", "N", kKeyHome, "X\r"});
    run.sigterm_after_keys = true;
    const EditorResult r = run.run();
    EXPECT_EQ(r.exit_code, 255) << r.stderr_text;
    EXPECT_EQ(r.file, bytes_of(before));
    // The edits had been made on the screen before the signal came.
    EXPECT_EQ(at(r, 4, 40, 26), "[D] Timeout Minutes    : 7");
    EXPECT_EQ(at(r, 10, 1, 32), "[N] Path to your BBS   : X:\\HOST");

    EditorRun fresh;
    fresh.keys = keys({"d7\r"});
    fresh.sigterm_after_keys = true;
    const EditorResult f = fresh.run();
    EXPECT_EQ(f.exit_code, 255) << f.stderr_text;
    EXPECT_EQ(f.file, bytes_of(ConfigRecord::defaults()));  // as created at start
}

// Every wait for a key takes the exit road on a signal: the menu's, a field's, a typed
// line's and a one-key prompt's.
TEST(EditorEnds, SignalEndsEveryKindOfWait) {
    struct Case {
        const char* what;
        std::vector<std::uint16_t> codes;
    };
    const Case cases[] = {
        {"the menu", keys({"d7\r"})},
        {"a field", keys({"d7\r", "N", kKeyHome, "X"})},
        {"a typed number", keys({"d7\r", "B1"})},
        {"the time-out line", keys({"D"})},
        {"a one-key prompt", keys({"d7\r", "K"})},
    };
    const ConfigRecord before = base_record();
    for (const Case& c : cases) {
        EditorRun run;
        run.file = bytes_of(before);
        run.keys = c.codes;
        run.sigterm_after_keys = true;
        const EditorResult r = run.run();
        EXPECT_EQ(r.exit_code, 255) << c.what << ": " << r.stderr_text;
        EXPECT_EQ(r.file, bytes_of(before)) << c.what;
    }
}

// The editor found an underline (6-7) and showed a block while the field was in insert mode.
TEST(EditorEnds, TheCursorFoundAtStartIsPutBackOnEveryEnd) {
    struct Case {
        const char* what;
        std::vector<std::uint16_t> codes;
        bool sigterm;
        int exit_code;
    };
    const Case cases[] = {
        {"ESC", keys({"Q", kKeyInsert, "\r", kKeyEscape}), false, 0},
        {"a signal", keys({"Q", kKeyInsert, "\r"}), true, 255},
    };
    for (const Case& c : cases) {
        EditorRun run;
        run.keys = c.codes;
        run.sigterm_after_keys = c.sigterm;
        const EditorResult r = run.run();
        EXPECT_EQ(r.exit_code, c.exit_code) << c.what << ": " << r.stderr_text;
        EXPECT_EQ(r.cursor_at_end, "6-7") << c.what;
    }
}

TEST(EditorEnds, IoErrorsEndWithTheirNumber) {
    const auto no_file_growth = [] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit none{0, 0};
        setrlimit(RLIMIT_FSIZE, &none);
    };
    struct Case {
        const char* what;
        std::optional<std::string> file;
        std::function<void()> before_boot;
        int exit_code;
        std::optional<std::string> file_after;  // none: no file QRIX100.DAT afterwards
    };
    const std::string valid = bytes_of(base_record());
    const Case cases[] = {
        {"a short record: disk read error", std::string(10, 'x'), {}, 100, std::string(10, 'x')},
        {"an empty file", std::string(), {}, 100, std::string()},
        {"a directory of that name: access denied", std::nullopt,
         [] { mkdir("QRIX100.DAT", 0755); }, 5, std::nullopt},
        {"a disk that takes no byte, at the save", valid, no_file_growth, 101, valid},
        {"a disk that takes no byte, at the creation", std::nullopt, no_file_growth, 101,
         std::string()},
    };
    for (const Case& c : cases) {
        EditorRun run;
        run.file = c.file;
        run.before_boot = c.before_boot;
        run.keys = keys({"d7\r", kKeyEscape});
        const EditorResult r = run.run();
        EXPECT_EQ(r.exit_code, c.exit_code) << c.what << ": " << r.stderr_text;
        // The report names the file and the error.
        const std::string report = std::string("\\QRIX100.DAT: ") +
                                   (c.exit_code < 100 ? "DOS error " : "I/O error ") +
                                   std::to_string(c.exit_code) + " (";
        EXPECT_NE(r.stderr_text.find(report), std::string::npos) << c.what << ": " << r.stderr_text;
        if (c.file_after) {
            EXPECT_EQ(r.file, *c.file_after) << c.what;
        }
    }
}

}  // namespace
