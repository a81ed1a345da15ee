/*
 * Runs the sysop's session on one configuration record: it is read from the file, edited in memory
 * in a loop of draw, key and prompt, and written back once when ESC ends the loop. What each
 * option looks like and where its value lives comes from the option table, so the code here only
 * chooses between the text and byte ways of asking. The g_ flags record how the run went, because
 * the closing message is written by an exit step that also runs when a failure or a signal ends
 * the program early.
 */
#include "editor/config_editor.h"

#include "editor/config_options.h"
#include "editor/field_entry.h"
#include "editor/option_input.h"
#include "pc/crt/crt.h"
#include "pc/dos/dos.h"
#include "pc/exit/exit.h"
#include "pc/messages/console_messages.h"
#include "pc/signals/signals.h"
#include "records/text_utils.h"

namespace editor {

namespace {

using records::ConfigRecord;

constexpr char kEscape = 27;
constexpr std::string_view kTitle = " Quorix v1.0a1 - \"Velmorant\" - Configuration";
constexpr std::string_view kCommandLine = "Make Changes - (A-Y), [ESC]=Quit [?]";
constexpr int kCommandRow = 24;
constexpr int kMenuCursorColumn = 35;  // on the "?" of the command line
constexpr int kPromptRow = 25;

// The editor's exit step: on every end, the cursor kind it found at start is put back.
void put_back_cursor() { set_cursor_kind(cursor_kind_at_start()); }

// How the run went, for the line the sysop reads when it ends.
bool g_saved = false;
// Set through the pointer given to open_config_file. The closing message needs it because a file
// made with the defaults stays on disk even when nothing is saved.
bool g_created = false;
// A save whose write failed: its I/O error, and whether the old record went back whole.
int g_save_error = 0;
// Has a meaning only while g_save_error is not 0.
bool g_put_back = false;

// The editor's last exit step: standard error (once the terminal is given back) says which
// file was saved, or that nothing was, and why.
void tell_the_end() {
    const std::string file = pc::dos::host_path_of(kConfigFileName);
    if (g_saved) {
        pc::program_message("saved " + file);
        return;
    }
    // Empty when no signal ended the run. The parts then join up in order: Ctrl-C in a run that
    // had just created the file gives "nothing saved (Ctrl-C); ... was made with the defaults when
    // the editor started".
    const std::string signal = pc::ending_signal();
    std::string line = "nothing saved";
    if (signal == "SIGINT")
        line += " (Ctrl-C)";
    else if (!signal.empty())
        line += " (stopped by " + signal + ")";
    if (g_save_error != 0) {
        line += ": the new record could not be written (" +
                pc::io_failure_line(g_save_error, std::string(kConfigFileName)) + "); ";
        line += g_put_back ? file + " holds the record as it was"
                           : file +
                                 " could not be put back as it was and may hold part of "
                                 "the changes";
    }
    if (g_created) line += "; " + file + " was made with the defaults when the editor started";
    pc::program_message(line);
}

// Needs an option whose field is a TextHandle; std::get throws for a ByteHandle. Editing starts
// from a converted copy of the value, and the record changes only at the final set.
void edit_text(const ConfigOption& option, ConfigRecord& config) {
    const auto& handle = std::get<TextHandle>(option.field);
    const std::string value = handle.get(config);
    const std::string initial =
        option.initial == Initial::path ? path_text(value) : records::upper_text(value);
    const std::string result = edit_field(option.width, option.prompt, kFieldAttr, initial);
    if (result == kEscapeText) return;  // given up: the value stays as it was
    handle.set(config, option.stored == Stored::screen_name ? screen_name(result) : result);
}

}  // namespace

ConfigRecord open_config_file(pc::dos::RecordFile& file, bool* created) {
    ConfigRecord config;
    file.assign(kConfigFileName);
    // A nonzero result leads to creating the file. It is then closed and opened again with reset,
    // so both ways reach the seek below with the file opened alike.
    if (file.reset() != 0) {
        pc::io_check(file.rewrite());
        if (created != nullptr) *created = true;
        config = ConfigRecord::defaults();
        pc::io_check(file.write(config.bytes.data()));
        pc::io_check(file.close());
        pc::io_check(file.reset());
    }
    // Needed after an open of either kind: the record returned is the one read back from the file,
    // even when the defaults were written a moment ago.
    pc::io_check(file.seek(0));
    pc::io_check(file.read(config.bytes.data()));
    return config;
}

void draw_config_screen(const ConfigRecord& config) {
    pc::crt::clrscr();
    pc::crt::writeln(kTitle);
    for (const ConfigOption& option : config_options()) {
        pc::crt::gotoxy(option.column, option.row);
        pc::crt::write(option.label);
        pc::crt::write(shown_value(option, config));
    }
    pc::crt::gotoxy(1, kCommandRow);
    pc::crt::write(kCommandLine);
}

void edit_option(char letter, ConfigRecord& config) {
    const ConfigOption& option = option_for(letter);
    if (option.input == Input::field) {
        edit_text(option, config);  // edit_field writes the prompt itself
        return;
    }
    pc::crt::write(option.prompt);
    // Safe from a std::get exception only because text options have returned above; each remaining
    // input kind must have a ByteHandle in the table.
    const auto& byte = std::get<ByteHandle>(option.field);
    switch (option.input) {
        case Input::any_key: byte.set(config, static_cast<std::uint8_t>(read_any_key())); break;
        // read_choice gives the position of the key in option.keys, and the same position in
        // option.values holds the byte to store: for "YN", N is position 1 and stores 0. The two
        // lists must keep the same order.
        case Input::choice: byte.set(config, option.values.at(read_choice(option.keys))); break;
        case Input::number: byte.set(config, read_number()); break;
        case Input::timeout_line: byte.set(config, read_timeout_minutes()); break;
        case Input::field: break;
    }
}

void save_config(pc::dos::RecordFile& file, const ConfigRecord& config, const ConfigRecord& old) {
    // Reading the record moved the file past it, so the position has to go back to record 0 before
    // the write.
    pc::io_check(file.seek(0));
    if (const int r = file.write(config.bytes.data()); r != pc::dos::kOk) {
        // The first error is kept before the put-back starts, and the close below goes unchecked,
        // so the run ends with the reason the write failed and not with a later one.
        g_save_error = r;
        g_put_back = pc::dos::put_back_record(file, 0, old.bytes.data()) == pc::dos::kOk;
        file.close();
        pc::fatal_io(r);
    }
    pc::io_check(file.close());
}

void editor_main() {
    g_saved = g_created = g_put_back = false;
    g_save_error = 0;
    // Added before the cursor step so that it runs after it, as the last of the two. Both are in
    // place before the file is opened, so a failure there is reported too.
    pc::add_exit_step(tell_the_end);
    start_field_entry();
    pc::add_exit_step(put_back_cursor);
    pc::dos::RecordFile file(ConfigRecord::kSize);
    ConfigRecord config = open_config_file(file, &g_created);
    // An untouched copy for save_config to put back if writing the edited record fails.
    const ConfigRecord as_read = config;
    char key;
    // The whole screen is drawn again on every pass, which is how a changed value comes to be
    // shown. ESC skips the edit but still clears the prompt row, and leaving the loop saves even
    // when nothing was changed.
    do {
        draw_config_screen(config);
        pc::crt::gotoxy(kMenuCursorColumn, kCommandRow);
        key = read_menu_key();
        pc::crt::gotoxy(1, kPromptRow);
        if (key != kEscape) edit_option(key, config);
        pc::crt::gotoxy(1, kPromptRow);
        pc::crt::clreol();
    } while (key != kEscape);
    save_config(file, config, as_read);
    // Reached only when both the write and the close succeeded, as save_config does not return
    // otherwise.
    g_saved = true;
    pc::crt::gotoxy(1, kPromptRow);
}

}  // namespace editor
