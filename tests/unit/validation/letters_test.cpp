// Letters into the e-mail board: the template expanded into $QRIX$.TPL, the board found in
// MBOARDS.DAT, the next message number, and the N.MSG file in the FidoNet stored-message
// form, byte for byte, with the failures that end the door and those that are only
// reported.
#include "validation/letters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "records/node_status_record.h"
#include "records/user_record.h"
#include "session/run.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/validation/validation_rig.h"

namespace {

using ::testing::HasSubstr;
using testing_support::host_exists;
using testing_support::read_file;
using testing_support::run_in_child;
using testing_support::write_file;

const std::string kEmail = "C:\\BBS\\MSGS\\EMAIL\\";

std::string le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

std::string padded(const std::string& text, std::size_t width) {
    return text.substr(0, width) + std::string(width - std::min(width, text.size()), ' ');
}

// The 190-byte header the door writes for message `number`, field by field, from the
// sysop, to the caller, about the number under test (123-4567), at 10:00:00.
std::string expected_header(unsigned number, const std::string& from = "Fred Fox") {
    std::string h;
    h += padded(from, 36);
    h += padded("JOHN SMITH", 36);
    h += padded("Quorix v1.0a1 Validation attempt on 123-4567\n", 72);
    h += padded("03/07/92 10:00:00", 20);
    h += le16(0);                // times read
    h += le16(17);               // destination node
    h += le16(17);               // origin node
    h += le16(0);                // cost
    h += le16(508) + le16(508);  // origin net, destination net
    h += le16(1) + le16(1);      // destination zone, origin zone
    h += le16(0) + le16(0);      // points
    h += le16(number);           // reply to
    h += le16(11);               // private, crash, sent
    h += le16(number);           // next reply
    return h;
}

class Letters : public validation_rig::Rig {
protected:
    std::string work_file() const { return host("C:\\DOOR\\$QRIX$.TPL"); }
    std::string email(const std::string& name) const { return host(kEmail + name); }
};

TEST_F(Letters, TheNextMessageNumberIsOneAboveTheHighestNumberedFileAndFree) {
    struct Case {
        std::vector<std::string> files;
        std::uint16_t highest;
        const char* next;
    } cases[] = {
        {{}, 0, "1.MSG"},
        {{"README.MSG", "12A.MSG", "5.TXT", ".MSG"}, 0, "1.MSG"},
        {{"007.MSG"}, 7, "8.MSG"},
        {{"3.MSG", "10.MSG", "9.MSG"}, 10, "11.MSG"},
        {{"12.msg", "4.MSG"}, 12, "13.MSG"},   // DOS names match in any case
        {{"4.MSG", "70000.MSG"}, 4, "5.MSG"},  // past a 16-bit word: no number
        {{"65535.MSG"}, 65535, "65536.MSG"},
        // Names past the highest number that are there already are passed by, one by one.
        {{"65535.MSG", "65536.MSG", "65537.msg"}, 65535, "65538.MSG"},
        {{"65535.MSG", "65537.MSG"}, 65535, "65536.MSG"},
        {{"65535.MSG", "065536.MSG"}, 65535, "65537.MSG"},  // 065536 is message 65536
        {{"4.MSG", "5.MSG", "70000.MSG"}, 5, "6.MSG"},
    };
    build();
    const std::string dir = host(kEmail);
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directory(dir);
        for (const std::string& f : c.files) write_file(dir + "/" + f, "x");
        EXPECT_EQ(validation::highest_message_number(kEmail), c.highest)
            << ::testing::PrintToString(c.files);
        EXPECT_EQ(validation::next_message_name(kEmail), c.next);
    }
}

TEST_F(Letters, TheEmailBoardIsTheFirstWithBothMarkersInTheFirstBoardList) {
    struct Board {
        int a, b;
        const char* dir;
    };
    struct Case {
        const char* what;
        std::vector<Board> first_list;  // MBOARDS.DAT in the first data directory
        std::vector<Board> second_list;
        const char* expected;
    } cases[] = {
        {"one marker is not enough",
         {{1, 0, "C:\\BBS\\M1\\"}, {0, 1, "C:\\BBS\\M2\\"}, {1, 1, "C:\\BBS\\M3\\"}},
         {},
         "C:\\BBS\\M3\\"},
        {"the first of two",
         {{1, 1, "C:\\BBS\\M1\\"}, {1, 1, "C:\\BBS\\M2\\"}},
         {},
         "C:\\BBS\\M1\\"},
        {"markers other than 1", {{2, 1, "C:\\BBS\\M1\\"}, {1, 255, "C:\\BBS\\M2\\"}}, {}, ""},
        {"the first list wins",
         {{1, 1, "C:\\BBS\\M1\\"}},
         {{1, 1, "C:\\BBS\\M2\\"}},
         "C:\\BBS\\M1\\"},
        {"even when it has no e-mail board",
         {{1, 0, "C:\\BBS\\M1\\"}},
         {{1, 1, "C:\\BBS\\M2\\"}},
         ""},
        {"only the second list", {}, {{1, 1, "C:\\BBS\\M2\\"}}, "C:\\BBS\\M2\\"},
        {"no list at all", {}, {}, ""},
    };
    for (const Case& c : cases) {
        for (int list = 0; list < 2; ++list) {
            const auto& boards = list == 0 ? c.first_list : c.second_list;
            bbs.boards.clear();
            for (const Board& b : boards) {
                mkbbs::FieldValues v;
                v.set("board_marker_a", std::to_string(b.a));
                v.set("board_marker_b", std::to_string(b.b));
                v.set("board_directory", b.dir);
                bbs.boards.push_back(v);
            }
            bbs.mboards_dat = list == 0 ? mkbbs::Place::first : mkbbs::Place::second;
            if (boards.empty()) bbs.mboards_dat = mkbbs::Place::none;
            mkbbs::build(bbs);
        }
        build();
        EXPECT_EQ(validation::find_email_board(), c.expected) << c.what;
        std::filesystem::remove(host("C:\\BBS\\DATA\\MBOARDS.DAT"));
        std::filesystem::remove(host("C:\\BBS\\DATA2\\MBOARDS.DAT"));
    }
}

TEST_F(Letters, ALetterIsItsHeaderItsLinesAndTwoEmptyLines) {
    const std::string long_line(85, 'x');
    const std::string line_79(79, 'y');
    bbs.put_file("VALDUSER.TPL",
                 "Dear \x15R,\r\n"
                 "\r\n"
                 "your password is \x14P.\r\n" +
                     long_line + "\r\n" + line_79 + "\r\n\x13S\r\n");
    build();
    session::run.entered_password = "SECRET";

    ASSERT_TRUE(validation::prepare_letter_text("VALDUSER.TPL"));
    // Each expanded line keeps the LF the macros append, and CR LF ends it in the file.
    EXPECT_EQ(read_file(work_file()),
              "Dear John Smith,\n\r\n"
              "\n\r\n"
              "your password is SECRET.\n\r\n" +
                  long_line + "\n\r\n" + line_79 + "\n\r\nFred Fox\n\r\n");

    EXPECT_EQ(validation::write_letter(validation::kLetterWorkFile),
              "EMAIL message successfully sent to user...");
    // A line of 80 characters or more loses its LF with the cut; a shorter one keeps it.
    const std::string text =
        "Dear John Smith,\n\r\n"
        "\n\r\n"
        "your password is SECRET.\n\r\n" +
        std::string(80, 'x') + "\r\n" + line_79 + "\n\r\nFred Fox\n\r\n\r\n\r\n";
    EXPECT_EQ(read_file(email("1.MSG")), expected_header(1) + text);
    EXPECT_FALSE(host_exists(work_file())) << "the work file is erased";

    // The next letter, from an empty template, is message 2 with just the two empty lines.
    write_file(host("C:\\DOOR\\EMPTY.TPL"), "");
    ASSERT_TRUE(validation::prepare_letter_text("EMPTY.TPL"));
    EXPECT_EQ(validation::write_letter(validation::kLetterWorkFile),
              "EMAIL message successfully sent to user...");
    EXPECT_EQ(read_file(email("2.MSG")), expected_header(2) + "\r\n\r\n");
}

TEST_F(Letters, ALetterNeverReplacesAFile) {
    // After 65535 the scan passes names over as numbers, but their files are there: each
    // letter is a new file at the next free number, and its reply words, which cannot hold
    // the number, say "no link".
    bbs.put_file("NOTE.TPL", "hi\r\n");
    build();
    write_file(email("65535.MSG"), "the last numbered message");
    write_file(email("65536.MSG"), "an earlier letter");
    for (const char* name : {"65537.MSG", "65538.MSG"}) {
        ASSERT_TRUE(validation::prepare_letter_text("NOTE.TPL"));
        EXPECT_EQ(validation::write_letter(validation::kLetterWorkFile),
                  "EMAIL message successfully sent to user...");
        EXPECT_EQ(read_file(email(name)), expected_header(0) + "hi\n\r\n\r\n\r\n") << name;
    }
    EXPECT_EQ(read_file(email("65535.MSG")), "the last numbered message");
    EXPECT_EQ(read_file(email("65536.MSG")), "an earlier letter");
}

TEST_F(Letters, ATemplateIsReadByItsLinesWhateverEndsThemTheLetterKeepsItsOwn) {
    build();
    const struct {
        const char* what;
        const char* text;
    } templates[] = {
        {"CR LF", "Dear \x15R,\r\n\r\nbye\r\n"},
        {"LF alone", "Dear \x15R,\n\nbye\n"},
        {"CR alone", "Dear \x15R,\r\rbye\r"},
        {"mixed", "Dear \x15R,\n\r\nbye"},
    };
    unsigned number = 0;
    for (const auto& t : templates) {
        write_file(host("C:\\DOOR\\NOTE.TPL"), t.text);
        ASSERT_TRUE(validation::prepare_letter_text("NOTE.TPL")) << t.what;
        EXPECT_EQ(read_file(work_file()), "Dear John Smith,\n\r\n\n\r\nbye\n\r\n") << t.what;
        EXPECT_EQ(validation::write_letter(validation::kLetterWorkFile),
                  "EMAIL message successfully sent to user...")
            << t.what;
        ++number;
        EXPECT_EQ(read_file(email(std::to_string(number) + ".MSG")),
                  expected_header(number) + "Dear John Smith,\n\r\n\n\r\nbye\n\r\n\r\n\r\n")
            << t.what << ": each line keeps the LF the macros give it, then CR LF";
    }
}

TEST_F(Letters, AControlByteInARecordsValueNeitherEndsNorCutsTheLetter) {
    // The work file is read up to a Ctrl-Z and by CR line ends: a name holding either would
    // have ended the letter there or split its line. Each shows as '?'; the template's own
    // bytes stay.
    bbs.put_file("NOTE.TPL", "Dear \x15R,\r\nbye\r\n");
    build();
    session::run.user.set_string_at(records::UserRecord::kRealName, "JOHN\x1A\rSMITH");
    ASSERT_TRUE(validation::prepare_letter_text("NOTE.TPL"));
    EXPECT_EQ(read_file(work_file()), "Dear John??Smith,\n\r\nbye\n\r\n");
    EXPECT_EQ(validation::write_letter(validation::kLetterWorkFile),
              "EMAIL message successfully sent to user...");
    EXPECT_THAT(read_file(email("1.MSG")), HasSubstr("Dear John??Smith,\n\r\nbye\n\r\n\r\n\r\n"));
}

TEST_F(Letters, AHeaderHoldingCtrlZKeepsEveryByteAndTheTextAfterIt) {
    // Message 26 puts 1Ah into the reply words, within the header's last 128 bytes, where a
    // text file's end mark would be looked for.
    bbs.boards[1].set("messages", "25");
    bbs.put_file("NOTE.TPL", "one\r\ntwo\r\n");
    build();
    ASSERT_TRUE(validation::prepare_letter_text("NOTE.TPL"));
    EXPECT_EQ(validation::write_letter(validation::kLetterWorkFile),
              "EMAIL message successfully sent to user...");
    const std::string header = expected_header(26);
    ASSERT_EQ(header[184], '\x1A');
    EXPECT_EQ(read_file(email("26.MSG")), header + "one\n\r\ntwo\n\r\n\r\n\r\n");
}

TEST_F(Letters, TheSysopsNameIsCutOrPaddedToItsFieldWithoutNul) {
    for (const std::string& name : {std::string("Fred Fox"), std::string(36, 'S'),
                                    std::string(40, 'L') + "ONG", std::string()}) {
        bbs.status.set("sysop_name", name);
        bbs.put_file("NOTE.TPL", "hi\r\n");
        build();
        std::filesystem::remove_all(host(kEmail));
        std::filesystem::create_directory(host(kEmail));
        ASSERT_TRUE(validation::prepare_letter_text("NOTE.TPL"));
        ASSERT_EQ(validation::write_letter(validation::kLetterWorkFile),
                  "EMAIL message successfully sent to user...");
        const std::string message = read_file(email("1.MSG"));
        EXPECT_EQ(message, expected_header(1, name) + "hi\n\r\n\r\n\r\n") << name;
        EXPECT_EQ(message.substr(0, 164).find('\0'), std::string::npos) << name;
    }
}

TEST_F(Letters, NoTextOrNoBoardGivesItsStatusAndCreatesNothing) {
    struct Case {
        bool prepared;
        bool board;
        const char* status;
    } cases[] = {
        {false, true, "Unable to locate TEMPLETE file for sending EMAIL..."},
        {true, false, "Unable to access EMAIL! Quorix only supports FIDO formats!"},
        {false, false, "Unable to locate TEMPLETE file for sending EMAIL..."},
    };
    for (const Case& c : cases) {
        bbs.boards[1].set("board_marker_b", c.board ? "1" : "0");
        build();
        std::filesystem::remove(work_file());
        if (c.prepared) write_file(work_file(), "text\n\r\n");
        EXPECT_EQ(validation::write_letter(validation::kLetterWorkFile), c.status);
        EXPECT_TRUE(std::filesystem::is_empty(host(kEmail)));
        EXPECT_FALSE(host_exists(work_file())) << "no work file stays, not even one prepared";
    }
    // A template that is not there prepares nothing.
    EXPECT_FALSE(validation::prepare_letter_text("NOSUCH.TPL"));
    EXPECT_FALSE(host_exists(work_file()));
}

// A letter is there whole or not at all: wherever its writes stop (the file may not grow
// past the limit, as on a full disk), the status names the message, the door goes on, and
// no shorter N.MSG is left for the mail reader; the work file goes all the same.
TEST_F(Letters, AFailedWriteOfTheMessageIsReportedAndLeavesNoTornLetter) {
    // The header, two lines of 60 characters with their LF CR LF, and the two empty lines.
    const std::string letter = expected_header(1) + std::string(60, 'a') + "\n\r\n" +
                               std::string(60, 'b') + "\n\r\n\r\n\r\n";
    ASSERT_EQ(letter.size(), 320u);
    struct Case {
        rlim_t limit;  // the file stops growing at this size
        const char* what;
    } cases[] = {{100, "within the header"},
                 {190, "right after the header"},
                 {250, "within the first line"},
                 {319, "in the last empty line"},
                 {320, "nowhere: the letter fits"}};
    bbs.put_file("NOTE.TPL", std::string(60, 'a') + "\r\n" + std::string(60, 'b') + "\r\n");
    build();
    for (const Case& c : cases) {
        std::filesystem::remove_all(host(kEmail));
        std::filesystem::create_directory(host(kEmail));
        ASSERT_TRUE(validation::prepare_letter_text("NOTE.TPL"));
        const auto r = run_in_child([&] {
            validation_rig::limit_file_size(c.limit);
            std::fputs(validation::write_letter(validation::kLetterWorkFile).c_str(), stdout);
        });
        const bool fits = c.limit >= letter.size();
        EXPECT_EQ(r.exit_code, 0) << c.what << r.err;
        EXPECT_EQ(r.out, fits ? "EMAIL message successfully sent to user..."
                              : "Error creating C:\\BBS\\MSGS\\EMAIL\\1.MSG")
            << c.what;
        if (fits) {
            EXPECT_EQ(read_file(email("1.MSG")), letter) << c.what;
        } else {
            EXPECT_TRUE(std::filesystem::is_empty(host(kEmail))) << c.what << ": a torn letter";
        }
        EXPECT_FALSE(host_exists(work_file())) << c.what << ": the work file is erased";
    }
}

TEST_F(Letters, AFileThatCannotBeOpenedOrWrittenEndsTheDoorWithItsIoError) {
    enum class Damage { template_dir, work_file_dir, work_file_full, board_list_dir, no_board_dir };
    struct Case {
        const char* what;
        Damage damage;
        int exit_code;
        const char* report;  // the line on standard error, naming the file
    } cases[] = {
        {"the template is a directory", Damage::template_dir, 5,
         "C:\\DOOR\\BROKEN.TPL: DOS error 5 (file access denied)"},
        {"the work file is a directory", Damage::work_file_dir, 5,
         "C:\\DOOR\\$QRIX$.TPL: DOS error 5 (file access denied)"},
        {"the work file cannot grow", Damage::work_file_full, 101,
         "C:\\DOOR\\$QRIX$.TPL: I/O error 101 (disk write error)"},
        {"the board list is a directory", Damage::board_list_dir, 5,
         "C:\\BBS\\DATA\\MBOARDS.DAT: DOS error 5 (file access denied)"},
        {"the board's directory is missing", Damage::no_board_dir, 3,
         "C:\\BBS\\MSGS\\EMAIL\\1.MSG: DOS error 3 (path not found)"},
    };
    const std::string board_list = host("C:\\BBS\\DATA\\MBOARDS.DAT");
    for (const Case& c : cases) {
        std::filesystem::remove_all(work_file());
        std::filesystem::remove_all(board_list);
        bbs.put_file("NOTE.TPL", "Dear \x15R, a line long enough to pass the limit\r\n");
        build();
        const auto r = run_in_child([&] {
            switch (c.damage) {
                case Damage::template_dir:
                    std::filesystem::create_directory(host("C:\\DOOR\\BROKEN.TPL"));
                    validation::prepare_letter_text("BROKEN.TPL");
                    break;
                case Damage::work_file_dir:
                    std::filesystem::create_directory(work_file());
                    validation::prepare_letter_text("NOTE.TPL");
                    break;
                case Damage::work_file_full:
                    validation_rig::limit_file_size(10);
                    validation::prepare_letter_text("NOTE.TPL");
                    break;
                case Damage::board_list_dir:
                case Damage::no_board_dir:
                    if (!validation::prepare_letter_text("NOTE.TPL")) _exit(121);
                    if (c.damage == Damage::no_board_dir) {
                        std::filesystem::remove_all(host(kEmail));
                    } else {
                        std::filesystem::remove(board_list);
                        std::filesystem::create_directory(board_list);
                    }
                    validation::write_letter(validation::kLetterWorkFile);
                    break;
            }
            _exit(122);  // not reached: the failure ends the door
        });
        EXPECT_EQ(r.exit_code, c.exit_code) << c.what;
        EXPECT_EQ(r.err, std::string(c.report) + "\n") << c.what;
        if (c.damage != Damage::work_file_dir) {
            EXPECT_FALSE(host_exists(work_file())) << c.what << ": the work file stays";
        }
        EXPECT_TRUE(!host_exists(host(kEmail)) || std::filesystem::is_empty(host(kEmail)))
            << c.what << ": a letter is left";
    }
}

}  // namespace
