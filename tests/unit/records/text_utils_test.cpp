// The text routines: numbers, filling and centring as one table; the date and time from the
// virtual DOS clock; the existence test and the DOS error it leaves.
#include "records/text_utils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

#include "pc/clock/clock.h"
#include "pc/dos/dos.h"
#include "pc/machine/machine.h"
#include "pc/settings/settings.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace records;

TEST(TextRoutines, EdgeCases) {
    const std::string long_text(300, 'x');
    struct Case {
        const char* call;
        std::string got;
        std::string want;
    } cases[] = {
        {"number_text(0)", number_text(0), "0"},
        {"number_text(-42)", number_text(-42), "-42"},
        {"number_text(max)", number_text(std::numeric_limits<std::int32_t>::max()), "2147483647"},
        {"number_text(min)", number_text(std::numeric_limits<std::int32_t>::min()), "-2147483648"},
        {"two_digits(0)", two_digits(0), "00"},
        {"two_digits(7)", two_digits(7), "07"},
        {"two_digits(9)", two_digits(9), "09"},
        {"two_digits(10)", two_digits(10), "10"},
        {"two_digits(12)", two_digits(12), "12"},
        {"two_digits(100)", two_digits(100), "100"},
        {"two_digits(-5)", two_digits(-5), "-5"},
        {"two_digits(-32768)", two_digits(-32768), "-32768"},
        {"pad_right(ABC, 5)", pad_right("ABC", 5), "ABC  "},
        {"pad_right(ABC, 3)", pad_right("ABC", 3), "ABC"},
        {"pad_right(ABC, 2)", pad_right("ABC", 2), "ABC"},
        {"pad_right(empty, 3)", pad_right("", 3), "   "},
        {"pad_right(empty, 0)", pad_right("", 0), ""},
        {"pad_right(300 chars, 10)", pad_right(long_text, 10), std::string(255, 'x')},
        {"pad_left(ABC, 5)", pad_left("ABC", 5), "  ABC"},
        {"pad_left(ABCDEF, 3)", pad_left("ABCDEF", 3), "ABCDEF"},
        {"pad_left(X, 255)", pad_left("X", 255), std::string(254, ' ') + "X"},
        {"center_text(AB, *, 7)", center_text("AB", '*', 7), "**AB***"},
        {"center_text(AB, *, 6)", center_text("AB", '*', 6), "**AB**"},
        {"center_text(AB, *, 3)", center_text("AB", '*', 3), "AB*"},
        {"center_text(ABC, *, 3)", center_text("ABC", '*', 3), "ABC"},
        {"center_text(ABCDEFGH, *, 4)", center_text("ABCDEFGH", '*', 4), "ABCDEFGH"},
        {"center_text(empty, -, 4)", center_text("", '-', 4), "----"},
        {"center_text(A, *, 0)", center_text("A", '*', 0), "A"},
        {"center_text(300 chars, *, 10)", center_text(long_text, '*', 10), std::string(255, 'x')},
        {"strip_char(blank, 1 - 555 / )", strip_char(' ', " 1 - 555 / "), "1-555/"},
        {"strip_char(-, no dash)", strip_char('-', "5551234"), "5551234"},
        {"path_file_name(C:\\DOOR\\PRE_VAL.LST)", path_file_name("C:\\DOOR\\PRE_VAL.LST"),
         "PRE_VAL.LST"},
        {"path_file_name(PRE_VAL.LST)", path_file_name("PRE_VAL.LST"), "PRE_VAL.LST"},
        {"path_file_name(C:\\DOOR\\)", path_file_name("C:\\DOOR\\"), ""},
        {"path_directory(C:\\DOOR\\PRE_VAL.LST)", path_directory("C:\\DOOR\\PRE_VAL.LST"),
         "C:\\DOOR\\"},
        {"path_directory(PRE_VAL.LST)", path_directory("PRE_VAL.LST"), "PRE_VAL.LST"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.call;
}

class ClockRoutines : public ::testing::Test {
protected:
    void SetUp() override {
        pc::Settings s;
        s.virtual_clock = true;
        s.virtual_start = {1992, 3, 7, 9, 5, 30};
        pc::boot(s);
    }
};

TEST_F(ClockRoutines, TimeIsTwoDigitsEach) {
    EXPECT_EQ(time_text(), "09:05:30");
    pc::set_wall_time({1992, 3, 7, 23, 59, 59});
    EXPECT_EQ(time_text(), "23:59:59");
    pc::set_wall_time({1992, 3, 8, 0, 0, 0});
    EXPECT_EQ(time_text(), "00:00:00");
}

TEST_F(ClockRoutines, DateFormats) {
    struct Case {
        pc::DateTime when;
        const char* format;
        const char* want;
    } cases[] = {
        {{1992, 3, 7}, "", "March 07, 1992"},      {{1992, 3, 7}, "s", "03/07/92"},
        {{1992, 3, 7}, "S", "03/07/92"},           {{1992, 3, 7}, "S-", "03-07-92"},
        {{1992, 3, 7}, "S.x", "03.07.92"},         {{1992, 3, 7}, "L", "March 07, 1992"},
        {{1992, 3, 7}, " S", "March 07, 1992"},    {{2000, 1, 1}, "S", "01/01/100"},
        {{2000, 1, 1}, "", "January 01, 2000"},    {{1999, 12, 31}, "S", "12/31/99"},
        {{1999, 12, 31}, "", "December 31, 1999"}, {{2024, 9, 15}, "", "September 15, 2024"},
        {{2024, 9, 15}, "S", "09/15/124"},
    };
    for (const Case& c : cases) {
        pc::set_wall_time(c.when);
        EXPECT_EQ(date_text(c.format), c.want)
            << c.when.year << "-" << c.when.month << " \"" << c.format << "\"";
    }
}

class FileExists : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::write_file(dir_ / "DOOR/QRIX100.DAT", "x");
        testing_support::make_dirs(dir_ / "DOOR/SCREENS");
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        pc::Settings s;
        s.drives['C'] = dir_.path();
        pc::boot(s);
    }
    void TearDown() override { std::filesystem::current_path(old_cwd_); }

    testing_support::TempDir dir_;
    std::filesystem::path old_cwd_;
};

TEST_F(FileExists, FindFirstResultAndLastDosError) {
    struct Case {
        const char* name;
        bool exists;
        int dos_error;
    } cases[] = {
        {"C:\\DOOR\\QRIX100.DAT", true, 0},   {"c:\\door\\qrix100.dat", true, 0},
        {"C:\\DOOR\\SCREENS", true, 0},  // a directory counts
        {"C:\\DOOR\\*.DAT", true, 0},         {"C:\\DOOR\\QRIXNODE.BSY", false, 2},
        {"C:\\NODIR\\QRIX100.DAT", false, 3}, {"C:\\DOOR\\*.BSY", false, 18},
    };
    for (const Case& c : cases) {
        pc::dos::set_dos_error(99);
        EXPECT_EQ(file_exists(c.name), c.exists) << c.name;
        EXPECT_EQ(pc::dos::dos_error(), c.dos_error) << c.name;
    }
}

}  // namespace
