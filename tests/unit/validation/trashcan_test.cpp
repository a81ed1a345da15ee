// The trashcan list: its nine header lines when the door creates it, and the ";DATA" and
// ";VOICE" lines of a validation in their columns.
#include "validation/trashcan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "callback/number_lists.h"
#include "pc/dos/files.h"
#include "records/text_utils.h"
#include "records/user_record.h"
#include "session/run.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/validation/validation_rig.h"

namespace {

using ::testing::HasSubstr;
using testing_support::read_file;
using testing_support::run_in_child;
using testing_support::write_file;

std::string header_lines() {
    const std::string bars(67, '\xC4');
    const std::string rule = ";" + std::string(75, '-') + "    ";
    const std::string lines[] = {
        ";    \xDA" + bars + "\xBF",
        ";    \xB3 KIV Compatible Trashcan.Fon Listing - Created by Quorix v1.0 Beta \xB3",
        ";    \xB3" + bars + "\xB3",
        ";    \xB3           Callback verification for KIV bulletin boards           \xB3",
        ";    \xC0" + bars + "\xD9",
        ";",
        rule,
        ";Phone Number        Users Real Name                User#    Date    Time",
        rule,
    };
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    // The box is 74 characters wide, the rules 80 and the column header 73.
    const std::size_t widths[] = {74, 74, 74, 74, 74, 1, 80, 73, 80};
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(lines[i].size(), widths[i]) << i;
    return out;
}

class Trashcan : public validation_rig::Rig {
protected:
    std::string list() const { return host("C:\\DOOR\\QRIXTRSH.FON"); }
};

TEST_F(Trashcan, TheFirstValidationCreatesTheListWithItsHeader) {
    build();
    validation::add_trashcan_entries();
    EXPECT_EQ(
        read_file(list()),
        header_lines() +
            "555-123-4567 ;DATA   JOHN SMITH                     123    03/07/92 10:00:00\r\n");
}

TEST_F(Trashcan, AVoiceLineFollowsForAnotherNumberWhenTheSysopWantsIt) {
    struct Case {
        const char* entered;
        const char* name;
        bool add_voice;
        std::string lines;
    } cases[] = {
        {"555-123-4567", "JOHN SMITH", true,
         "555-123-4567 ;DATA   JOHN SMITH                     123    03/07/92 10:00:00\r\n"},
        {"555-123-9999", "JOHN SMITH", true,
         "555-123-9999 ;DATA   JOHN SMITH                     123    03/07/92 10:00:00\r\n"
         "555-123-4567 ;VOICE  JOHN SMITH                     123    03/07/92 10:00:00\r\n"},
        {"555-123-9999", "JOHN SMITH", false,
         "555-123-9999 ;DATA   JOHN SMITH                     123    03/07/92 10:00:00\r\n"},
        // A long name or number pushes the later columns to the right.
        {"1-800-555-123-9999", "JOHNATHAN ALEXANDER SMITHERSON THIRD", true,
         "1-800-555-123-9999;DATA   JOHNATHAN ALEXANDER SMITHERSON THIRD123    03/07/92 "
         "10:00:00\r\n"
         "555-123-4567 ;VOICE  JOHNATHAN ALEXANDER SMITHERSON THIRD123    03/07/92 10:00:00\r\n"},
    };
    for (const Case& c : cases) {
        build();
        const std::string earlier = header_lines() + "555-000-1111 ;DATA   SOMEONE ELSE\r\n";
        write_file(list(), earlier);
        session::run.entered_number = c.entered;
        session::run.user.set_string_at(records::UserRecord::kRealName, c.name);
        session::run.config.set_add_voice_to_trash(c.add_voice);
        validation::add_trashcan_entries();
        EXPECT_EQ(read_file(list()), earlier + c.lines) << c.entered << " " << c.add_voice;
    }
}

// The list's lines that hold the number, read as screening reads the list to count them.
int lines_holding(const std::string& number) {
    pc::dos::TextFile file;
    file.assign(session::run.config.trashcan_file());
    if (file.reset() != 0) return 0;
    int count = 0;
    std::string line;
    while (records::next_line(file, line))
        if (callback::trashcan_line_holds(line, number)) ++count;
    return count;
}

// A name holding a Ctrl-Z, a line end or an escape sequence is listed with '?' for each
// control byte, in the name's own columns: the ";VOICE" line after it and the next
// validation's lines stay in the list, whole, and screening counts every one of them.
TEST_F(Trashcan, AControlByteInANameNeitherEndsNorCutsTheList) {
    const struct {
        const char* name;
        const char* listed;
    } cases[] = {
        {"JOHN\x1ASMITH", "JOHN?SMITH                     "},
        {"JOHN\r\nSMITH", "JOHN??SMITH                    "},
        {"JOHN \x1B]0;PWNED\x07SMITH", "JOHN ?]0;PWNED?SMITH           "},
    };
    for (const auto& c : cases) {
        build();
        std::filesystem::remove(list());
        session::run.user.set_string_at(records::UserRecord::kRealName, c.name);
        session::run.entered_number = "555-123-9999";
        validation::add_trashcan_entries();
        session::run.user.set_string_at(records::UserRecord::kRealName, "ALICE BROWN");
        session::run.user.set_string_at(records::UserRecord::kVoicePhone, "555-222-0000");
        session::run.entered_number = "555-222-0000";
        validation::add_trashcan_entries();
        EXPECT_EQ(read_file(list()),
                  header_lines() + "555-123-9999 ;DATA   " + c.listed +
                      "123    03/07/92 10:00:00\r\n" + "555-123-4567 ;VOICE  " + c.listed +
                      "123    03/07/92 10:00:00\r\n" +
                      "555-222-0000 ;DATA   ALICE BROWN                    123    03/07/92 "
                      "10:00:00\r\n")
            << c.name;
        for (const char* number : {"555-123-9999", "555-123-4567", "555-222-0000"})
            EXPECT_EQ(lines_holding(number), 1) << c.name << ": " << number;
    }
}

TEST_F(Trashcan, AListThatCannotBeCreatedEndsTheDoor) {
    build();
    session::run.config.set_trashcan_file("NOLIST\\QRIXTRSH.FON");  // no such directory
    const auto r = run_in_child([] { validation::add_trashcan_entries(); });
    EXPECT_EQ(r.exit_code, 3);
    // The configured name is cut to its field: the report names the file as the door had it.
    EXPECT_THAT(r.err, HasSubstr("C:\\DOOR\\NOLIST\\QRIXT: DOS error 3 (path not found)"));
}

}  // namespace
