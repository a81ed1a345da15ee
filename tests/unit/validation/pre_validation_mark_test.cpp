// The pre-validation line's mark and its take-back: "* " in front of the used line, every
// other byte as it was, and the mark taken out again only while the line reads as marked.
#include "validation/pre_validation_mark.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/unit/validation/validation_rig.h"

namespace {

using testing_support::host_exists;
using testing_support::read_file;
using testing_support::write_file;

class PreValidationMark : public validation_rig::Rig {
protected:
    std::string list() const { return host("C:\\DOOR\\PRE_VAL.LST"); }
    std::string work_file() const { return host("C:\\DOOR\\$TMPVAL$.$$$"); }
};

TEST_F(PreValidationMark, AMarkTakenBackLeavesTheListByteForByte) {
    // Lines as a sysop keeps them: CR alone, LF alone, notes after a Ctrl-Z.
    const std::string before =
        "; notes\r555-123-4567;JOHN SMITH;KEY=A\nlast line\r\n\x1A after the end\r\n";
    struct Case {
        const char* what;
        // What happens to the list between the mark and its take-back.
        std::function<void(const std::string& list)> meanwhile;
        std::string after_take_back;  // "" for the list as it was before the mark
        bool line_changed;
    } cases[] = {
        {"nothing", nullptr, "", false},
        {"the sysop added a line at the end",
         [](const std::string& l) { write_file(l, read_file(l) + "555-999-0000 X KEY=B\r\n"); },
         before + "555-999-0000 X KEY=B\r\n", false},
        {"the sysop wrote the marked line anew",
         [](const std::string& l) {
             write_file(l, "; notes\r555-123-4567;JOHN SMITH;KEY=B\nlast line\r\n");
         },
         "; notes\r555-123-4567;JOHN SMITH;KEY=B\nlast line\r\n", true},
        {"the sysop took the mark out himself",
         [&before](const std::string& l) { write_file(l, before); }, "", true},
    };
    for (const Case& c : cases) {
        build();
        write_file(list(), before);
        const std::optional<std::string> text = validation::mark_used_line(2);
        ASSERT_EQ(text, std::optional<std::string>("555-123-4567;JOHN SMITH;KEY=A")) << c.what;
        EXPECT_EQ(read_file(list()),
                  "; notes\r* 555-123-4567;JOHN SMITH;KEY=A\nlast line\r\n\x1A after the end\r\n")
            << c.what;
        if (c.meanwhile) c.meanwhile(list());
        const validation::MarkTakeBack back = validation::take_back_mark(2, *text);
        EXPECT_EQ(back.io_result, 0) << c.what;
        EXPECT_EQ(back.line_changed, c.line_changed) << c.what;
        EXPECT_EQ(read_file(list()), c.after_take_back.empty() ? before : c.after_take_back)
            << c.what;
        EXPECT_FALSE(host_exists(work_file())) << c.what;
    }
}

TEST_F(PreValidationMark, AListShorterThanTheLineIsLeftAsItIs) {
    build();
    write_file(list(), "one line\r\n");
    EXPECT_FALSE(validation::mark_used_line(2).has_value());
    EXPECT_EQ(read_file(list()), "one line\r\n");
    EXPECT_TRUE(validation::take_back_mark(2, "one line").line_changed);
    EXPECT_EQ(read_file(list()), "one line\r\n");
}

}  // namespace
