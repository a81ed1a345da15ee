// The trashcan list: its nine header lines when the door creates it, the ";DATA" and
// ";VOICE" lines of a validation in their columns, the lock every node's write holds, and a
// validation's lines taken out again.
#include "validation/trashcan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>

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

// The list's inode: a list written anew gets a new one.
ino_t inode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A validation's lines taken back leave the list byte for byte as it was before them,
// whatever came after them meanwhile: cut off when they are still the list's end, else the
// list written anew without them (another node's lines kept), never a work file left.
TEST_F(Trashcan, LinesTakenBackLeaveTheListAsItWasWithoutThem) {
    const std::string earlier = header_lines() + "555-000-1111 ;DATA   SOMEONE ELSE\r\n";
    const std::string others = "555-999-0000 ;DATA   ANOTHER NODE'S CALLER\r\n";
    struct Case {
        const char* what;
        std::optional<std::string> before;  // none: no list yet
        // What happens to the list between the append and the take-back.
        std::function<void(const std::string& list)> meanwhile;
        std::string after_take_back;  // "" for the list as it was before
        bool written_anew;
    } cases[] = {
        {"its lines are still its last", earlier, nullptr, "", false},
        {"a list this run made keeps its header", std::nullopt, nullptr, header_lines(), false},
        {"a Ctrl-Z at its end is written over, then put back", earlier + "\x1A", nullptr, "",
         false},
        {"a Ctrl-Z and notes after it", earlier + "\x1Anotes\r\n", nullptr, "", false},
        {"another node's lines came after them",
         earlier,
         [&](const std::string& list) { write_file(list, read_file(list) + others); },
         earlier + others,
         true},
        {"the sysop took them out already",
         earlier,
         [&](const std::string& list) { write_file(list, earlier + others); },
         earlier + others,
         false},
    };
    for (const Case& c : cases) {
        build();
        std::filesystem::remove(list());
        if (c.before) write_file(list(), *c.before);
        session::run.entered_number = "555-123-9999";  // and the voice number 555-123-4567
        const validation::TrashcanEntries added = validation::add_trashcan_entries();
        EXPECT_THAT(read_file(list()), HasSubstr("555-123-9999 ;DATA   JOHN SMITH")) << c.what;
        EXPECT_THAT(read_file(list()), HasSubstr("555-123-4567 ;VOICE  JOHN SMITH")) << c.what;
        if (c.meanwhile) c.meanwhile(list());
        const ino_t appended = inode(list());
        EXPECT_EQ(validation::take_back_trashcan_entries(added), 0) << c.what;
        const std::string expected =
            c.after_take_back.empty() ? c.before.value_or("") : c.after_take_back;
        EXPECT_EQ(read_file(list()), expected) << c.what;
        EXPECT_EQ(inode(list()) != appended, c.written_anew) << c.what;
        EXPECT_FALSE(testing_support::host_exists(host("C:\\DOOR\\$TMPFON$.$$$"))) << c.what;
    }
}

// Another node appending holds the list's lock: this node waits for it, and one that stays
// held ends the door with 33 (lock violation), the list as it was; once it is free the lines
// go in. The take-back waits for the same lock.
TEST_F(Trashcan, EveryWriteHoldsTheListsLock) {
    build();
    const std::string before = header_lines();
    write_file(list(), before);
    pc::dos::RecordFile other(1);
    other.assign("C:\\DOOR\\QRIXTRSH.FON");
    ASSERT_EQ(other.reset(), 0);
    ASSERT_EQ(other.lock(0, 0x7FFFFFFF), 0);
    const auto held = run_in_child([] { validation::add_trashcan_entries(); });
    EXPECT_EQ(held.exit_code, 33) << held.err;
    EXPECT_THAT(held.err, HasSubstr("QRIXTRSH.FON: DOS error 33"));
    EXPECT_EQ(read_file(list()), before);

    ASSERT_EQ(other.unlock(0, 0x7FFFFFFF), 0);
    const auto free_again = run_in_child([] { validation::add_trashcan_entries(); });
    EXPECT_EQ(free_again.exit_code, 0) << free_again.err;
    EXPECT_THAT(read_file(list()), HasSubstr("555-123-4567 ;DATA   JOHN SMITH"));
    ASSERT_EQ(other.lock(0, 0x7FFFFFFF), 0);
    validation::TrashcanEntries entries;
    entries.list = "C:\\DOOR\\QRIXTRSH.FON";
    entries.at = static_cast<std::int32_t>(before.size());
    entries.lines = read_file(list()).substr(before.size());
    EXPECT_EQ(validation::take_back_trashcan_entries(entries), 33);
    EXPECT_NE(read_file(list()), before) << "held: nothing taken back";
    ASSERT_EQ(other.unlock(0, 0x7FFFFFFF), 0);
    EXPECT_EQ(validation::take_back_trashcan_entries(entries), 0);
    EXPECT_EQ(read_file(list()), before);
}

}  // namespace
