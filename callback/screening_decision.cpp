#include "callback/screening_decision.h"

#include "callback/number_lists.h"
#include "session/run.h"

namespace callback {

using Decision = ScreeningDecision;

namespace {

// Each step reads its list to the end or to the first line that decides it; the reader is
// closed when the step is done.

// Whether a line of the bad-number list refuses the number.
bool refused_as_bad(Decision& d, std::string_view number, ScreeningReaders& readers) {
    BadNumbersStep& step = d.bad_numbers.emplace();
    const auto list = readers.open(ScreeningList::bad_numbers);
    if (!list) return false;
    step.list_found = true;
    std::string line;
    for (std::size_t n = 1; list->next_line(line); ++n) {
        if (!bad_number_line_matches(line, number)) continue;
        step.refusing = ListLine{n, line};
        return true;
    }
    return false;
}

// Whether a line of the pre-validation list is used for the caller: the first one meant for the
// caller, not used before, whose key the validation keys hold.
bool pre_validated(Decision& d, const ScreeningRequest& request, ScreeningReaders& readers) {
    PreValidationStep& step = d.pre_validation.emplace();
    const auto list = readers.open(ScreeningList::pre_validation);
    if (!list) return false;
    step.list_found = true;
    std::string line;
    for (std::size_t n = 1; list->next_line(line); ++n) {
        LineMatch match = match_pre_validation_line(line, request.name, request.number);
        if (!line.empty() && line[0] == '*')
            match = {std::nullopt, LineRefusal::used_before};
        else if (match.key && !readers.key_exists(*match.key))
            match.refusal = LineRefusal::key_not_found;
        if (match.refusal == LineRefusal::none) {
            step.used = ListLine{n, line};
            step.key = *match.key;
            return true;
        }
        if (mentions_number(line, request.number))
            step.passed_over.push_back(
                {ListLine{n, line}, match.refusal, match.key ? *match.key : '\0'});
    }
    return false;
}

// Translates the dial number by the first rule of the translation list that applies to it; false
// when the list cannot be opened.
bool translated(Decision& d, ScreeningReaders& readers) {
    const auto list = readers.open(ScreeningList::translation);
    if (!list) return false;
    TranslationStep& step = d.translation.emplace();
    step.number = d.dial_number;
    std::string line;
    for (std::size_t n = 1; !d.local_call && list->next_line(line); ++n) {
        const auto rule = translation_rule(line);
        if (!rule || !rule_applies(*rule, d.dial_number)) continue;
        d.local_call = true;
        d.dial_number = apply_rule(*rule, d.dial_number);
        step.rule = ListLine{n, line};
    }
    return true;
}

void hold_to_long_distance_rule(Decision& d, const ScreeningRequest& request) {
    const LongDistanceRule ld =
        long_distance_rule(d.dial_number, d.local_call, request.allow_ld_calls, request.ld_only);
    if (is_long_distance(d.dial_number))
        d.long_distance = {request.allow_ld_calls, ld.hang_up_on_exit};
    d.local_call = ld.local_call;
}

// Lines of the trashcan list that hold the entered number; a list that cannot be opened
// holds none.
std::uint16_t times_validated(std::string_view number, ScreeningReaders& readers) {
    std::uint16_t count = 0;
    if (const auto list = readers.open(ScreeningList::trashcan))
        for (std::string line; list->next_line(line);)
            if (trashcan_line_holds(line, number)) ++count;
    return count;
}

}  // namespace

door::FileId list_file_id(ScreeningList list) {
    switch (list) {
        case ScreeningList::bad_numbers: return door::FileId::bad_numbers;
        case ScreeningList::pre_validation: return door::FileId::pre_validation;
        case ScreeningList::translation: return door::FileId::translation;
        case ScreeningList::trashcan: break;
    }
    return door::FileId::trashcan;
}

std::string list_file(ScreeningList list) { return door::file_path(list_file_id(list)); }

ScreeningDecision decide_screening(const ScreeningRequest& request, ScreeningReaders& readers) {
    Decision d;
    d.dial_number = std::string(request.number);
    // A record without a phone number, with no change allowed: nobody confirmed a number,
    // and an empty text occurs in every list line, so it is refused before the lists.
    if (request.number.empty() || refused_as_bad(d, request.number, readers)) {
        d.outcome = ScreeningOutcome::refused;
        return d;
    }
    if (pre_validated(d, request, readers)) {
        d.outcome = ScreeningOutcome::pre_validated;
        return d;
    }
    d.dial_number = session::cut("1-" + d.dial_number, 18);
    if (!translated(d, readers)) {
        d.outcome = ScreeningOutcome::no_translation_list;
        return d;
    }
    hold_to_long_distance_rule(d, request);
    // Earlier validations are counted for a local call only: no other is called back.
    if (!d.local_call) {
        d.outcome = ScreeningOutcome::not_local;
        return d;
    }
    const std::uint16_t earlier = times_validated(request.number, readers);
    d.earlier_validations = earlier;
    d.outcome = earlier < request.phone_vals ? ScreeningOutcome::approved
                                             : ScreeningOutcome::validated_too_often;
    return d;
}

}  // namespace callback
