/*
 * Turns lines already read from the sysop's lists into findings on a Report, opening no file
 * itself. Three checks walk their list in order, name a line by its place counted from 1, and end
 * with one finding for the whole list; a fourth function only counts. Matching and parsing are
 * left to the callback functions, so a verdict here follows the same code that they run. Nothing
 * is kept between calls, and a doubtful line gives a warning, not a failure.
 */
#include "rehearsal/list_lines.h"

#include <array>
#include <cstdint>
#include <optional>

#include "callback/number_lists.h"
#include "door/door_files.h"
#include "records/text_utils.h"

namespace rehearsal {

using records::number_text;

namespace {

// Numbers of several kinds that a pattern refusing every number would refuse.
constexpr std::array<const char*, 5> kProbeNumbers = {"000-000-0000", "999-999-9999",
                                                      "212-555-0187", "1-800-555-0199", "555-1234"};

// A line is judged by trial: it must match all the probes, and the first miss settles it as false.
bool refuses_every_number(const std::string& line) {
    for (const char* probe : kProbeNumbers)
        if (!callback::bad_number_line_matches(line, probe)) return false;
    return true;
}

}  // namespace

void check_bad_number_lines(Report& report, std::string_view list,
                            const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::string where = at_line(list, i + 1);
        // This test has to come first, since front() and back() below are undefined on an empty
        // string.
        if (line.empty()) {
            report.warn(where, "empty: refuses nothing");
            continue;
        }
        if (line.back() == ' ' || line.front() == ' ')
            report.warn(where, quoted(line) +
                                   ": its blanks are part of the pattern, so it refuses "
                                   "only numbers holding them");
        // No continue stands above, so a line with blanks at an end can draw this warning as well.
        if (refuses_every_number(line)) report.warn(where, quoted(line) + " refuses every number");
    }
    // The total is of all lines, empty and doubtful ones included.
    report.ok(list, number_text(static_cast<std::int32_t>(lines.size())) + " lines");
}

void check_pre_validation_lines(Report& report, std::string_view list,
                                const std::vector<std::string>& lines, std::string_view keys) {
    const std::string keys_file(door::door_file(door::FileId::validation_keys).name);
    int usable = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string upper = records::upper_text(lines[i]);
        const std::string where = at_line(list, i + 1);
        if (!upper.empty() && upper[0] == '*') continue;  // used already
        const auto word = callback::key_word(upper);
        // The key is empty both without a key word and with nothing after it, so the branches test
        // word first to tell the two apart.
        const auto key = word ? word->key(upper) : std::nullopt;
        if (!word) {
            report.warn(where,
                        "no key word (KEY= with no letter or digit right before it): the line "
                        "is never used");
        } else if (!key) {
            report.warn(where, "KEY= ends the line, naming no key: the line is passed over");
        } else if (!keys.empty() && keys.find(*key) == std::string_view::npos) {
            // With keys empty the letters are unknown, so the lookup is skipped and the line
            // counts as usable.
            report.warn(where, std::string("KEY=") + *key + " names a key " + keys_file +
                                   " lacks: the line is passed over");
        } else {
            ++usable;
        }
    }
    report.ok(list, number_text(usable) + " lines waiting for their caller");
}

void check_translation_rules(Report& report, std::string_view list,
                             const std::vector<std::string>& lines) {
    std::vector<std::string> prefixes;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string where = at_line(list, i + 1);
        const auto rule = callback::translation_rule(lines[i]);
        if (!rule) {
            report.warn(where,
                        lines[i].empty() ? "empty: skipped" : "no \"/\": the line is skipped");
            continue;
        }
        // A number is translated with "1-" in front of it.
        if (!rule->prefix.empty() && rule->prefix.rfind("1-", 0) != 0 &&
            std::string("1-").rfind(rule->prefix, 0) != 0)
            report.warn(where, "the prefix " + quoted(rule->prefix) +
                                   " never matches: every number is translated with 1- in front");
        // A rule is shadowed when its prefix begins with an earlier one: after "1-2", the prefix
        // "1-212-" is never reached, while the reverse order draws no warning. An empty earlier
        // prefix shadows all that follow.
        for (const std::string& earlier : prefixes)
            if (rule->prefix.rfind(earlier, 0) == 0) {
                report.warn(where, "never reached: an earlier rule's prefix " + quoted(earlier) +
                                       " takes every number this one would");
                // One earlier rule is enough, so a line gets this warning once.
                break;
            }
        // Shadowed rules are added too and count in the total; lines without a rule never get
        // here.
        prefixes.push_back(rule->prefix);
    }
    if (prefixes.empty())
        report.warn(list, "no rule: no number is a local call, none is called back");
    else
        report.ok(list, number_text(static_cast<std::int32_t>(prefixes.size())) + " rules");
}

int trashcan_entries(const std::vector<std::string>& lines) {
    int entries = 0;
    // Only the first character marks a comment, so a ';' after a blank still counts as an entry.
    for (const std::string& line : lines)
        if (!line.empty() && line[0] != ';') ++entries;
    return entries;
}

}  // namespace rehearsal
