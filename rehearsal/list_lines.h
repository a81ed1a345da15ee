// What the lines of the sysop's lists say, judged line by line as the screening reads them:
// the findings of `quorix10 --check` about a list's contents, once the list has been read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rehearsal/report.h"

namespace rehearsal {

// The bad-number list: empty lines, blanks at a pattern's ends, patterns refusing every
// number; then how many lines it has.
void check_bad_number_lines(Report& report, std::string_view list,
                            const std::vector<std::string>& lines);

// The pre-validation list: lines without a key word or a key letter, keys the validation
// keys lack (`keys`: their letters, "" when unknown); then how many lines wait for their
// caller.
void check_pre_validation_lines(Report& report, std::string_view list,
                                const std::vector<std::string>& lines, std::string_view keys);

// The translation list: lines without a rule, prefixes that never match, rules an earlier
// one takes every number from; then how many rules it has.
void check_translation_rules(Report& report, std::string_view list,
                             const std::vector<std::string>& lines);

// The trashcan list's entries: its lines that are no comment.
int trashcan_entries(const std::vector<std::string>& lines);

}  // namespace rehearsal
