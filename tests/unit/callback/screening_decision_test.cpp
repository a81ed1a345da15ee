// The screening's order on lists held in memory: which lists are opened, how far each is
// read, which keys are looked up, and the outcome with what each step found.
#include "callback/screening_decision.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace callback;

const char* list_letter(ScreeningList list) {
    switch (list) {
        case ScreeningList::bad_numbers: return "B";
        case ScreeningList::pre_validation: return "P";
        case ScreeningList::translation: return "T";
        case ScreeningList::trashcan: return "C";
    }
    return "?";
}

// Lists as lines in memory (a list not given is not there), with a record of what the
// screening read: "B2" for two lines of the bad-number list, "K=A" for a key looked up.
class MemoryReaders final : public ScreeningReaders {
public:
    std::map<ScreeningList, std::vector<std::string>> lists;
    std::string keys = "AB";
    std::string reads;

    std::unique_ptr<ListReader> open(ScreeningList list) override {
        reads += std::string(reads.empty() ? "" : " ") + list_letter(list);
        const auto found = lists.find(list);
        if (found == lists.end()) {
            reads += "-";
            return nullptr;
        }
        return std::make_unique<Lines>(found->second, reads);
    }
    bool key_exists(char key) override {
        reads += std::string(" K=") + key;
        return keys.find(key) != std::string::npos;
    }

private:
    struct Lines final : ListReader {
        Lines(const std::vector<std::string>& lines, std::string& reads)
            : lines(lines), reads(reads) {}
        ~Lines() override { reads += std::to_string(pulled); }
        bool next_line(std::string& line) override {
            if (pulled == lines.size()) return false;
            line = lines[pulled++];
            return true;
        }
        const std::vector<std::string>& lines;
        std::string& reads;
        std::size_t pulled = 0;
    };
};

const std::vector<std::string> kBad = {"555-555-1212", "212-555-"};
const std::vector<std::string> kPreVal = {
    "* 555-123-4567 JOHN SMITH KEY=A", "555-123-4567 JOHN SMITH KEY=Z",
    "555-123-4567 JOHN SMITH KEY=B", "555-123-4567 JOHN SMITH KEY=A"};
const std::vector<std::string> kRules = {"no slash", "1-212-/", "1-555-/", "/9,"};

// A request for the number by JOHN SMITH: long-distance calls off, one validation allowed.
ScreeningRequest request(std::string_view number) {
    ScreeningRequest r;
    r.number = number;
    r.name = "JOHN SMITH";
    r.phone_vals = 1;
    return r;
}

struct Case {
    const char* what;
    const char* number;
    std::map<ScreeningList, std::vector<std::string>> lists;
    bool allow_ld = false;
    bool ld_only = false;
    std::uint16_t phone_vals = 1;
    const char* reads;
    ScreeningOutcome outcome;
    const char* dial_number;
};

TEST(ScreeningDecision, EachListIsReadWhereTheOrderReadsItAndNoFurther) {
    using enum ScreeningList;
    using O = ScreeningOutcome;
    const Case cases[] = {
        {"an empty number is refused before any list",
         "",
         {{bad_numbers, kBad}},
         false,
         false,
         1,
         "",
         O::refused,
         ""},
        {"a bad number ends at its line, before PRE_VAL.LST",
         "212-555-0000",
         {{bad_numbers, kBad}, {pre_validation, kPreVal}, {translation, kRules}},
         false,
         false,
         1,
         "B2",
         O::refused,
         "212-555-0000"},
        {"a pre-validation line whose key VALIDATE.DAT lacks is passed over",
         "555-123-4567",
         {{bad_numbers, kBad}, {pre_validation, kPreVal}, {translation, kRules}},
         false,
         false,
         1,
         "B2 P K=Z K=B3",
         O::pre_validated,
         "555-123-4567"},
        {"no lists but the translation list",
         "555-123-4567",
         {{translation, kRules}},
         false,
         false,
         1,
         "B- P- T3 C-",
         O::approved,
         "123-4567"},
        {"no translation list ends before the trashcan list",
         "555-123-4567",
         {{bad_numbers, kBad}},
         false,
         false,
         1,
         "B2 P- T-",
         O::no_translation_list,
         "1-555-123-4567"},
        {"a number counted in the trashcan list as often as allowed",
         "555-123-4567",
         {{translation, kRules}, {trashcan, {"x", "555-123-4567 ;DATA", "1-555-123-4567"}}},
         false,
         false,
         2,
         "B- P- T3 C3",
         O::validated_too_often,
         "123-4567"},
        {"a number no rule translates is not local, and is not counted",
         "312-555-0000",
         {{translation, {"no slash", "1-212-/"}}, {trashcan, {"312-555-0000"}}},
         true,
         false,
         1,
         "B- P- T2",
         O::not_local,
         "1-312-555-0000"},
        {"a long-distance number allowed is approved",
         "212-555-0000",
         {{translation, {"1-212-/1-212-"}}, {trashcan, {}}},
         true,
         true,
         1,
         "B- P- T1 C0",
         O::approved,
         "1-212-555-0000"},
        {"with long-distance calls off it is not local",
         "212-555-0000",
         {{translation, {"1-212-/1-212-"}}},
         false,
         true,
         1,
         "B- P- T1",
         O::not_local,
         "1-212-555-0000"},
    };
    for (const Case& c : cases) {
        MemoryReaders readers;
        readers.lists = c.lists;
        ScreeningRequest r = request(c.number);
        r.allow_ld_calls = c.allow_ld;
        r.ld_only = c.ld_only;
        r.phone_vals = c.phone_vals;
        const ScreeningDecision d = decide_screening(r, readers);
        EXPECT_EQ(readers.reads, c.reads) << c.what;
        EXPECT_EQ(d.outcome, c.outcome) << c.what;
        EXPECT_EQ(d.dial_number, c.dial_number) << c.what;
    }
}

TEST(ScreeningDecision, TheStepsTellTheLinesThatDecided) {
    using enum ScreeningList;
    MemoryReaders readers;
    readers.lists = {{bad_numbers, kBad}, {translation, kRules}, {trashcan, {"555-123-4567"}}};

    const ScreeningDecision refused = decide_screening(request("555-555-1212"), readers);
    ASSERT_TRUE(refused.bad_numbers && refused.bad_numbers->refusing);
    EXPECT_EQ(refused.bad_numbers->refusing->number, 1u);
    EXPECT_EQ(refused.bad_numbers->refusing->text, "555-555-1212");
    EXPECT_FALSE(refused.pre_validation) << "not reached";

    ScreeningRequest twice = request("555-123-4567");
    twice.phone_vals = 2;
    const ScreeningDecision local = decide_screening(twice, readers);
    ASSERT_TRUE(local.bad_numbers && local.pre_validation && local.translation);
    EXPECT_TRUE(local.bad_numbers->list_found);
    EXPECT_FALSE(local.bad_numbers->refusing);
    EXPECT_FALSE(local.pre_validation->list_found);
    EXPECT_EQ(local.translation->number, "1-555-123-4567");
    ASSERT_TRUE(local.translation->rule);
    EXPECT_EQ(local.translation->rule->number, 3u);
    EXPECT_EQ(local.translation->rule->text, "1-555-/");
    EXPECT_FALSE(local.long_distance) << "123-4567 is no long-distance number";
    EXPECT_TRUE(local.local_call);
    EXPECT_EQ(local.earlier_validations, std::optional<std::uint16_t>(1));
    EXPECT_EQ(local.outcome, ScreeningOutcome::approved);

    readers.lists[pre_validation] = kPreVal;
    const ScreeningDecision pre = decide_screening(request("555-123-4567"), readers);
    ASSERT_TRUE(pre.pre_validation && pre.pre_validation->used);
    EXPECT_EQ(pre.pre_validation->used->number, 3u);
    EXPECT_EQ(pre.pre_validation->key, 'B');
    ASSERT_EQ(pre.pre_validation->passed_over.size(), 2u) << "the lines before the used one";
    EXPECT_EQ(pre.pre_validation->passed_over[0].line.number, 1u);
    EXPECT_EQ(pre.pre_validation->passed_over[0].refusal, LineRefusal::used_before);
    EXPECT_EQ(pre.pre_validation->passed_over[1].line.number, 2u);
    EXPECT_EQ(pre.pre_validation->passed_over[1].refusal, LineRefusal::key_not_found);
    EXPECT_EQ(pre.pre_validation->passed_over[1].key, 'Z');
    EXPECT_FALSE(pre.translation) << "not reached";

    readers.lists[translation] = {"1-555-/1-555-"};
    ScreeningRequest ld_only = request("555-123-4567");
    ld_only.name = "NOBODY";
    ld_only.allow_ld_calls = true;
    ld_only.ld_only = true;
    const ScreeningDecision ld = decide_screening(ld_only, readers);
    ASSERT_TRUE(ld.long_distance);
    EXPECT_TRUE(ld.long_distance->calls_allowed);
    EXPECT_TRUE(ld.long_distance->hang_up_on_exit);
    EXPECT_EQ(ld.outcome, ScreeningOutcome::validated_too_often)
        << "LD Only drops the caller even when the number is then refused";
}

// A line that holds the caller's number and is passed over is kept with the rule that refused
// it, for the dry run to tell; a line for another number is no such line.
TEST(ScreeningDecision, EachLineHoldingTheNumberThatIsPassedOverHasItsRule) {
    const struct {
        const char* line;
        std::optional<LineRefusal> refusal;  // none: not kept (not the caller's number)
    } cases[] = {
        {"* 555-123-4567 JOHN SMITH KEY=A", LineRefusal::used_before},
        {"555-123-45678 JOHN SMITH KEY=A", LineRefusal::number_not_apart},
        {"1555-123-4567 JOHN SMITH KEY=A", LineRefusal::number_not_apart},
        {"555-123-4567 JOHN SMITH MONKEY=A", LineRefusal::no_key_word},
        {"555-123-4567 JOHN SMITH KEY=", LineRefusal::no_key},
        {"555-123-4567 JOHN SMITHERS KEY=A", LineRefusal::name_not_apart},
        {"555-123-4567 JOHN SMYTH KEY=A", LineRefusal::name_not_apart},
        {"555-123-4567;JOHN SMITH;KEY=Z", LineRefusal::key_not_found},
        {"555-222-9999 JOHN SMITH KEY=A", std::nullopt},
    };
    for (const auto& c : cases) {
        MemoryReaders readers;
        readers.lists = {{ScreeningList::pre_validation, {c.line}}};
        const ScreeningDecision d = decide_screening(request("555-123-4567"), readers);
        ASSERT_TRUE(d.pre_validation) << c.line;
        EXPECT_FALSE(d.pre_validation->used) << c.line;
        const auto& passed = d.pre_validation->passed_over;
        if (!c.refusal) {
            EXPECT_TRUE(passed.empty()) << c.line;
            continue;
        }
        ASSERT_EQ(passed.size(), 1u) << c.line;
        EXPECT_EQ(passed[0].line.text, c.line);
        EXPECT_EQ(passed[0].refusal, *c.refusal) << c.line;
    }
}

}  // namespace
