// Letters into the host's message base: a template expanded by the screen-file macros into
// the letter's work file, then written as the next N.MSG of the e-mail board in the FidoNet
// stored-message form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/door_files.h"

namespace validation {

// The work file prepare_letter_text writes and write_letter turns into a message.
inline const std::string_view kLetterWorkFile =
    door::door_file(door::FileId::letter_work_file).name;

// The one FidoNet address every letter carries, as its origin and as its destination (the
// points are 0). The letters stay on the board they are written to, so any address serves;
// it is kept here as one constant rather than a setting of the configuration.
struct FidoAddress {
    std::uint16_t zone;
    std::uint16_t net;
    std::uint16_t node;
};
inline constexpr FidoAddress kLetterAddress{1, 508, 17};

// The status texts write_letter gives.
inline constexpr std::string_view kLetterSent = "EMAIL message successfully sent to user...";
inline constexpr std::string_view kLetterNoText =
    "Unable to locate TEMPLETE file for sending EMAIL...";
inline constexpr std::string_view kLetterNoBoard =
    "Unable to access EMAIL! Quorix only supports FIDO formats!";
inline constexpr std::string_view kLetterWriteError = "Error creating ";  // + the message path

// Expands the template (a bare name: the door's directory) line by line into the work
// file. False, with nothing written, when the template does not exist. The lines
// get the caller's typed password where they ask for it: the letter is the caller's own
// mail. A template or work file that cannot be read or written ends the door (fatal I/O).
// The work file never stays after the run: write_letter erases it, and an end before that
// (a failure, a signal) erases it on the way out.
bool prepare_letter_text(std::string_view template_name);

// Writes the prepared text file as the e-mail board's next message and erases it; gives
// the status text to log. The message is a file created new: a letter never replaces a
// file. Once the message file is made, a failure no longer ends the door: the status text
// names the message file instead, and a letter that did not go in whole is removed again,
// so the board never holds a torn one.
std::string write_letter(std::string_view prepared_file);

// The host's message board list, where the door's file table finds it: in the first data
// directory when it is there, else in the second; "" when in neither.
std::string email_board_list();
// The e-mail board's message directory from the board list (at most 79 characters), or ""
// when there is none.
std::string find_email_board();
// The number of the directory's next letter: the highest message number plus one, or,
// where an entry holds that number already (a name above 65535 is no message number, but
// its file is there), the next number up that no entry holds.
std::uint32_t next_message_number(std::string_view board_directory);
// "N.MSG" for that number.
std::string next_message_name(std::string_view board_directory);
// The highest N of the directory's N.MSG entries (names whose part before the dot is a
// decimal number up to 65535); 0 when there is none.
std::uint16_t highest_message_number(std::string_view board_directory);

}  // namespace validation
