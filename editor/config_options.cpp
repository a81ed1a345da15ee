/*
 * Holds the menu as data: one table entry per option says where it is drawn, how its answer is
 * asked for, how its value is shown and which part of the configuration record it stands for.
 * Small constexpr builders fill in what entries of one kind share, and the entries that fit no
 * builder are written out in full. The editor walks the table to draw the screen, uses option_for
 * to turn a menu letter into its entry, and calls shown_value for the text beside each label.
 */
#include "editor/config_options.h"

namespace editor {

namespace {

using records::ConfigRecord;

// Paired by position with kTrueFalse: Y is position 0 and stores 1, N is position 1 and stores 0.
constexpr std::string_view kYesNo = "YN";
// Five places because a choice may offer up to five answers, as the hangup option does. The last
// three are zero here and belong to no key of kYesNo.
constexpr std::array<std::uint8_t, 5> kTrueFalse = {1, 0};

// A Y/N option on a boolean.
constexpr ConfigOption yes_no(char letter, int column, int row, std::string_view label,
                              std::string_view prompt, std::size_t offset) {
    // The members not named here (width, initial, stored) serve text fields only and keep their
    // defaults. `offset` is the place of the option's byte in the record, so a wrong one would
    // silently edit another setting.
    return {.letter = letter,
            .column = column,
            .row = row,
            .label = label,
            .prompt = prompt,
            .input = Input::choice,
            .shown = Shown::truth,
            .field = ByteHandle{offset},
            .keys = kYesNo,
            .values = kTrueFalse};
}

// A number typed on a line.
constexpr ConfigOption number(char letter, int column, int row, std::string_view label,
                              std::string_view prompt, std::size_t offset) {
    // No keys or values are given, since edit_option looks at them only for Input::choice. The
    // answer lands in a single byte of the record.
    return {.letter = letter,
            .column = column,
            .row = row,
            .label = label,
            .prompt = prompt,
            .input = Input::number,
            .shown = Shown::decimal,
            .field = ByteHandle{offset}};
}

// A text edited in a field of the width.
constexpr ConfigOption text(char letter, int row, std::string_view label, std::string_view prompt,
                            records::StringField field, std::uint8_t width,
                            Stored stored = Stored::as_typed,
                            Initial initial = Initial::upper_case) {
    // Text options always start in column 1, as a long value needs the row to itself. `width` is
    // the size of the editing field, given separately from `field`, which says where the text is
    // kept; a change to one has to be checked against the other.
    return {.letter = letter,
            .column = 1,
            .row = row,
            .label = label,
            .prompt = prompt,
            .input = Input::field,
            .shown = Shown::text,
            .field = TextHandle{field},
            .width = width,
            .initial = initial,
            .stored = stored};
}

// A screen file's base name, edited in a field of 8.
constexpr ConfigOption screen(char letter, int row, std::string_view label, std::string_view prompt,
                              records::StringField field) {
    // Eight is the length of a DOS base name. Stored::screen_name makes edit_text pass the answer
    // through screen_name before it is stored, while the starting text keeps the upper-case
    // default.
    return text(letter, row, label, prompt, field, 8, Stored::screen_name);
}

// The entries must stay in letter order without a gap, because option_for finds one by its
// position alone: 'K' is letter 10 counted from 'A' at 0, so it must be entry 10. Rows 3 to 9 hold
// the short options in columns 1 and 40, and rows 10 to 22 hold one option each. A new position
// has to stay clear of the title in row 1, the command line in row 24 and the prompts in row 25.
// In a choice, `keys` and `values` go in step: for the hangup option '3' is position 2 and stores
// the set of ld_only.
const std::array<ConfigOption, kOptionCount> kOptions = {{
    {.letter = 'A',
     .column = 1,
     .row = 3,
     .label = "[A] Validation Key     : ",
     .prompt = "What Validation KEY should Quorix Use? : ",
     .input = Input::any_key,
     .shown = Shown::character,
     .field = ByteHandle{ConfigRecord::kValidationKey}},
    number('B', 40, 3, "[B] Dial Attempts      : ", "Number of Callback Attempts to Allow? : ",
           ConfigRecord::kDialAttempts),
    number('C', 1, 4, "[C] # of Phone Vals.   : ",
           "Number of Time Phone Number Can be Validated? : ", ConfigRecord::kPhoneVals),
    {.letter = 'D',
     .column = 40,
     .row = 4,
     .label = "[D] Timeout Minutes    : ",
     .prompt = "Number of MINUTES for inactivity timeout? : ",
     .input = Input::timeout_line,
     .shown = Shown::decimal,
     .field = ByteHandle{ConfigRecord::kTimeoutMinutes}},
    yes_no('E', 1, 5,
           "[E] Send BEEPS [y/n]   : ", "Allow BEEPS to be sent? : ", ConfigRecord::kSendBeeps),
    yes_no('F', 40, 5, "[F] Allow FON Change   : ",
           "Allow Phone Number Change before Callback [y/n]? : ", ConfigRecord::kAllowFonChange),
    yes_no('G', 1, 6, "[G] Rules are DL'able  : ", "Allow your BBS rules to be downloadable? : ",
           ConfigRecord::kRulesDownloadable),
    {.letter = 'H',
     .column = 40,
     .row = 6,
     .label = "[H] Protocol GSZ/DSZ   : ",
     .prompt = "Protocol for sending the BBS Rules (1)GSZ (2)DSZ ",
     .input = Input::choice,
     .shown = Shown::protocol,
     .field = ByteHandle{ConfigRecord::kTransferProgram},
     .keys = "12",
     .values = {records::set_of(records::TransferProgram::gsz),
                records::set_of(records::TransferProgram::dsz)}},
    yes_no('I', 1, 7, "[I] Allow LD Calls     : ",
           "Allow Quorix to Dial Long Distance (Eg: 1-###-)? : ", ConfigRecord::kAllowLdCalls),
    yes_no('J', 40, 7, "[J] Add SysOp Comment  : ", "Write SysOp Comment To User.Lst [y/n]? : ",
           ConfigRecord::kAddSysopComment),
    {.letter = 'K',
     .column = 1,
     .row = 8,
     .label = "[K] Hangup on User     : ",
     .prompt = "Hangup Type (1)Always (2)Never (3)LD Only (4)Bad PW (5)Bad PW or LD",
     .input = Input::choice,
     .shown = Shown::hangup,
     .field = ByteHandle{ConfigRecord::kHangupType},
     .keys = "12345",
     .values = {records::set_of(records::Hangup::always), records::set_of(records::Hangup::never),
                records::set_of(records::Hangup::ld_only),
                records::set_of(records::Hangup::bad_pw_only),
                records::set_of(records::Hangup::bad_pw_or_ld)}},
    number('L', 40, 8, "[L] # of User Abort    : ",
           "Number of times to allow users to abort Quorix? : ", ConfigRecord::kUserAborts),
    yes_no('M', 1, 9,
           "[M] Add VOICE to Trash : ", "Include the users VOICE Phone in the Trashcan [y/n]? : ",
           ConfigRecord::kAddVoiceToTrash),
    text('N', 10, "[N] Path to your BBS   : ", "PATH to your BBS? : ", ConfigRecord::kBbsPath, 40,
         Stored::as_typed, Initial::path),
    text('O', 11, "[O] Modem Init String  : ", "Modem Init : ", ConfigRecord::kModemInit, 60),
    text('P', 12, "[P] Pre-Dial String    : ", "Modem Dialing String [Eg:ATDT] : ",
         ConfigRecord::kPreDial, 30),
    screen(
        'Q', 13, "[Q] Opening Screen     : ",
        "Screen Displayed 1st - (To ALL Users - Opening Screen)? : ", ConfigRecord::kOpeningScreen),
    screen('R', 14, "[R] Not Local Screen   : ",
           "Filename of the Screen Sent if User is Not a Local Call? : ",
           ConfigRecord::kNotLocalScreen),
    screen('S', 15, "[S] Pre-Validate MSG   : ", "Screen after Phone # is Verified? : ",
           ConfigRecord::kApprovedScreen),
    screen('T', 16, "[T] Post-Validate MSG  : ", "Screen sent after user is Validated? : ",
           ConfigRecord::kValidatedScreen),
    screen('U', 17, "[U] Already Val'd MSG  : ",
           "Screen if the users phone# is already validated? : ", ConfigRecord::kAlreadyScreen),
    screen('V', 18,
           "[V] Pre-DL-Rules MSG   : ", "Screen prior to asking the user to DL the BBS Rules? : ",
           ConfigRecord::kPreRulesScreen),
    text('W', 19, "[W] BBS Rules File     : ", "BBS Rules file? : ", ConfigRecord::kRulesFile, 40),
    text('X', 20, "[X] Trashcan FON List  : ",
         "Filename where validated numbers will be stored? : ", ConfigRecord::kTrashcanFile, 12),
    text('Y', 21, "[Y] Quorix Logfile     : ", "Quorix Logfile? : ", ConfigRecord::kLogFile, 60),
    {.letter = 'Z',
     .column = 1,
     .row = 22,
     .label = "[Z] Log Level to Use   : ",
     .prompt = "What Log Level do you want? (1=Short Log 2=Extensive Logging) : ",
     .input = Input::choice,
     .shown = Shown::decimal,
     .field = ByteHandle{ConfigRecord::kLogLevel},
     .keys = "12",
     .values = {1, 2}},
}};

// The names of the hangup_type members, in member order.
constexpr std::array<std::string_view, 5> kHangupNames = {"Always", "Never", "LD Only",
                                                          "Bad PW Only", "Bad PW or LD"};

// The byte is a set with one bit for each member, not a plain number. The bits are tried from the
// lowest, so 4 (binary 100) gives member 2, "LD Only", and if several are set the lowest names the
// option: 6 gives "Never".
std::string hangup_name(std::uint8_t set) {
    for (std::size_t member = 0; member < kHangupNames.size(); ++member)
        if ((set >> member) & 1) return std::string(kHangupNames[member]);
    // Reached when none of the five low bits is set, as with 0 or 32; the option is then drawn
    // with an empty value.
    return {};
}

}  // namespace

// Hands out the table itself and not a copy, so references to its entries stay good for the whole
// run.
const std::array<ConfigOption, kOptionCount>& config_options() { return kOptions; }

// Takes upper-case letters only. The checked at() throws for anything else: 'a' gives 32, beyond
// the last entry, and a character below 'A' gives a negative difference that becomes a huge index.
const ConfigOption& option_for(char letter) {
    return kOptions.at(static_cast<std::size_t>(letter - 'A'));
}

std::string shown_value(const ConfigOption& option, const records::ConfigRecord& config) {
    // Text options are settled here, before the byte is fetched, because std::get would throw for
    // them on the next line. Their text is shown just as the record holds it.
    if (const auto* text = std::get_if<TextHandle>(&option.field)) return text->get(config);
    const std::uint8_t byte = std::get<ByteHandle>(option.field).get(config);
    switch (option.shown) {
        case Shown::character: return std::string(1, static_cast<char>(byte));
        // The byte is widened to int, so a stored 65 is shown as "65"; the character case above
        // would show the same byte as "A".
        case Shown::decimal: return std::to_string(byte);
        // Any nonzero byte counts as TRUE, not only the 1 that the Y answer stores.
        case Shown::truth: return byte != 0 ? "TRUE" : "FALSE";
        case Shown::protocol: return config.transfer_program_name();
        case Shown::hangup: return hangup_name(byte);
        // A byte option marked as text has no form to be shown in and falls through to the empty
        // string below.
        case Shown::text: break;
    }
    return {};
}

}  // namespace editor
