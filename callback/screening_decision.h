// The screening of a confirmed number, in the door's order: refused by the bad-number list,
// let through by a pre-validation line, translated by the translation list into the form to
// dial, held to the long-distance rule, and counted in the trashcan list. One routine for the
// door and its rehearsal: each list is pulled through a reader at the point the screening
// reads it, so the door opens, reads and fails where it always has, and a rehearsal passes
// readers that change nothing. The routine gives the outcome and what each step found;
// acting on it (screens, letters, marking the used pre-validation line, ending the door) is
// the caller's, as the outcome's consequence says (callback/screening_consequences.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "callback/number_lists.h"
#include "door/door_files.h"

namespace callback {

// The lists the screening reads, in the order it reads them.
enum class ScreeningList { bad_numbers, pre_validation, translation, trashcan };

// The door's file a list is (door/door_files.h): where the door finds it and what its
// failures do.
door::FileId list_file_id(ScreeningList list);
// The DOS path the door opens for a list.
std::string list_file(ScreeningList list);

// One list opened for the screening, read a line at a time.
class ListReader {
public:
    virtual ~ListReader() = default;
    // The next line into *line; false at the list's end.
    virtual bool next_line(std::string& line) = 0;
};

// Where the screening's lists and the validation keys come from.
class ScreeningReaders {
public:
    virtual ~ScreeningReaders() = default;
    // The list opened for reading, or none when there is no list to read.
    virtual std::unique_ptr<ListReader> open(ScreeningList list) = 0;
    // Whether the validation keys hold a record for the key letter of a pre-validation line.
    virtual bool key_exists(char key) = 0;
};

// What the screening works on: the entered number, the caller's name as the user record
// stores it, and the configuration's long-distance and validation-count settings.
struct ScreeningRequest {
    std::string_view number;
    std::string_view name;
    bool allow_ld_calls = false;
    bool ld_only = false;  // the hang-up setting "LD Only"
    std::uint16_t phone_vals = 0;
};

enum class ScreeningOutcome {
    refused,              // an empty number or one on the bad-number list
    pre_validated,        // a pre-validation line used: validation without a callback
    no_translation_list,  // the translation list cannot be opened
    approved,             // a local call validated less often than allowed: the callback
    validated_too_often,  // a local call validated as often as allowed, or more
    not_local,            // no local call
};

// A line of a list: its number (from 1) and its text as read.
struct ListLine {
    std::size_t number = 0;
    std::string text;
};

// What each step of the screening found.
struct BadNumbersStep {
    bool list_found = false;
    std::optional<ListLine> refusing;  // the line that refused the number
};
// A line of the pre-validation list that holds the caller's number, passed over, and the rule
// that refused it.
struct PassedLine {
    ListLine line;
    LineRefusal refusal = LineRefusal::none;
    char key = 0;  // its key, when the key's record is what is missing
};
struct PreValidationStep {
    bool list_found = false;
    std::optional<ListLine> used;  // the line used for the caller
    char key = 0;                  // its key letter
    // The lines before it (every line, when none is used) that hold the number's text but
    // are not used.
    std::vector<PassedLine> passed_over;
};
struct TranslationStep {
    std::string number;            // the number with "1-" in front, before translation
    std::optional<ListLine> rule;  // the line that translated it
};
struct LongDistanceStep {
    bool calls_allowed = false;
    bool hang_up_on_exit = false;  // "LD Only" drops the caller at the end
};

struct ScreeningDecision {
    ScreeningOutcome outcome = ScreeningOutcome::refused;

    // The steps taken, in the order taken; a step not reached stays empty.
    std::optional<BadNumbersStep> bad_numbers;
    std::optional<PreValidationStep> pre_validation;
    std::optional<TranslationStep> translation;     // reached when the translation list opened
    std::optional<LongDistanceStep> long_distance;  // a translated number beginning with 1-
    // Lines of the trashcan list holding the entered number, counted for a local call only.
    std::optional<std::uint16_t> earlier_validations;

    // The number to dial as the screening leaves it (the entered number until "1-" is put in
    // front of it for translation), and whether it is a local call.
    std::string dial_number;
    bool local_call = false;
};

// Screens the number, pulling each list through the readers.
ScreeningDecision decide_screening(const ScreeningRequest& request, ScreeningReaders& readers);

}  // namespace callback
