/*
 * Reads option values out of a configuration record and warns of those that are out of range or
 * have a surprising effect. The tests stand alone: each looks at the record's current bytes, and
 * one option's warning does not stop the next test. The record is only read, and a record with
 * nothing to remark on adds no finding at all.
 */
#include "rehearsal/option_check.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "door/door_files.h"
#include "records/text_utils.h"

namespace rehearsal {

using records::ConfigRecord;
using records::number_text;

void check_options(Report& report, const ConfigRecord& c) {
    // Puts the configuration file's name before the option's label, so a finding tells both where
    // the value is kept and which option to change.
    const auto option_warn = [&report](std::string_view option, std::string_view text) {
        report.warn(std::string(door::door_file(door::FileId::configuration).name) + " " +
                        std::string(option),
                    text);
    };
    if (c.dial_attempts() == 0)
        option_warn("[B] Dial Attempts", "0: one dial is still made, and no more");
    if (c.phone_vals() == 0)
        option_warn("[C] # of Phone Vals.", "0: every number is refused as validated");
    if (c.timeout_minutes() == 0)
        option_warn("[D] Timeout Minutes",
                    "0: a caller is timed out a second after any wait begins");
    const std::pair<const char*, std::size_t> booleans[] = {
        {"[E] Send BEEPS", ConfigRecord::kSendBeeps},
        {"[F] Allow FON Change", ConfigRecord::kAllowFonChange},
        {"[G] Rules are DL'able", ConfigRecord::kRulesDownloadable},
        {"[I] Allow LD Calls", ConfigRecord::kAllowLdCalls},
        {"[J] Add SysOp Comment", ConfigRecord::kAddSysopComment},
        {"[M] Add VOICE to Trash", ConfigRecord::kAddVoiceToTrash}};
    // A boolean is stored as a whole byte: 0 and 1 pass silently, and 2 to 255 are reported with
    // the value found.
    for (const auto& [label, offset] : booleans)
        if (c.u8_at(offset) > 1)
            option_warn(label, "byte " + number_text(c.u8_at(offset)) + " is taken as TRUE");
    const std::uint8_t protocol = c.transfer_program();
    if (protocol != 1 && protocol != 2)
        option_warn("[H] Protocol GSZ/DSZ", "set byte " + number_text(protocol) + " is taken as " +
                                                c.transfer_program_name());
    const std::uint8_t hangup = c.hangup_type();
    // A set with one member has a single bit on, and clearing its lowest bit leaves 0. For 6, 6 &
    // 5 is 4, so two members are set and it is reported; 8 & 7 is 0, so 8 passes. Zero needs its
    // own test because it would pass that one, and the limit 0x10 is the fifth member's bit, so
    // 0x20 is reported though it is a single bit.
    if (hangup == 0 || (hangup & (hangup - 1)) != 0 || hangup > 0x10)
        option_warn("[K] Hangup on User",
                    "set byte " + number_text(hangup) + " holds " +
                        (hangup == 0 ? std::string("no member: callers are never dropped")
                                     : std::string("other than one member of 1 to 5")));
    if (c.log_level() != 1 && c.log_level() != 2)
        option_warn("[Z] Log Level",
                    number_text(c.log_level()) + ": neither 1 nor 2 (above 1 counts as extensive)");
    if (c.pre_dial().empty())
        option_warn("[P] Pre-Dial String", "empty: the number is sent to the modem bare");
    const std::pair<const char*, records::StringField> screens[] = {
        {"[Q] Opening Screen", ConfigRecord::kOpeningScreen},
        {"[R] Not Local Screen", ConfigRecord::kNotLocalScreen},
        {"[S] Pre-Validate MSG", ConfigRecord::kApprovedScreen},
        {"[T] Post-Validate MSG", ConfigRecord::kValidatedScreen},
        {"[U] Already Val'd MSG", ConfigRecord::kAlreadyScreen},
        {"[V] Pre-DL-Rules MSG", ConfigRecord::kPreRulesScreen}};
    // A dot anywhere in the name is enough: "RULES.MSG" is reported, "RULES" is not, and an empty
    // name passes without a warning.
    for (const auto& [label, field] : screens)
        if (c.string_at(field).find('.') != std::string::npos)
            option_warn(label, quoted(c.string_at(field)) +
                                   ": a base name without extension (.MSG and .CLR are added)");
}

}  // namespace rehearsal
