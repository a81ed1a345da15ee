// The configuration editor: the door's configuration file QRIX100.DAT in the current
// directory, one screen of its 26 options, the sysop's menu keys and prompts, and the
// save on ESC.
#pragma once

#include <string_view>

#include "pc/dos/files.h"
#include "records/config_record.h"

namespace editor {

inline constexpr std::string_view kConfigFileName = "QRIX100.DAT";
inline constexpr std::uint8_t kFieldAttr = 0x0F;  // white on black

// Opens QRIX100.DAT as a file of 390-byte records and reads record 0. When it cannot be
// opened it is created first (*created is set then): the defaults written as record 0, the
// file closed and opened again. The file stays open. Any other failure ends the program
// with its I/O error.
records::ConfigRecord open_config_file(pc::dos::RecordFile& file, bool* created = nullptr);

// Clears the screen and draws the title, every option's label and value, and the
// command line in row 24.
void draw_config_screen(const records::ConfigRecord& config);

// Asks the option of the upper-case menu letter at the cursor and stores the answer in the
// record.
void edit_option(char letter, records::ConfigRecord& config);

// Writes the record as record 0 in one write, and closes the file. A failure ends the
// program with its I/O error. A write that put in fewer bytes than the record (a file-size
// limit, a full disk) has the record as it was (`old`) written back first, so the file holds
// the old record or the new one, never part of each; standard error then says that nothing
// was saved.
void save_config(pc::dos::RecordFile& file, const records::ConfigRecord& config,
                 const records::ConfigRecord& old);

// The editor program: open, then the screen and its menu until ESC, then save. When it
// ends, standard error says which file was saved (its host path) or that nothing was.
void editor_main();

}  // namespace editor
