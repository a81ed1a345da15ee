// Letters into the host's message base: a template expanded by the screen-file macros into
// the work file $QRIX$.TPL, then written as the next N.MSG of the e-mail board in the
// FidoNet stored-message form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace validation {

// The work file prepare_letter_text writes and write_letter turns into a message.
inline constexpr std::string_view kLetterWorkFile = "$QRIX$.TPL";

// Expands the template (a bare name: the door's directory) line by line into
// $QRIX$.TPL. False, with nothing written, when the template does not exist.
bool prepare_letter_text(std::string_view template_name);

// Writes the prepared text file as the e-mail board's next message and erases it; gives
// the status text to log.
std::string write_letter(std::string_view prepared_file);

// The e-mail board's message directory from MBOARDS.DAT, or "" when there is none.
std::string find_email_board();
// "N.MSG" for the highest message number of the directory plus one.
std::string next_message_name(std::string_view board_directory);
std::uint16_t highest_message_number(std::string_view board_directory);

}  // namespace validation
