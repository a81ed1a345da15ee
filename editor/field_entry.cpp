#include "editor/field_entry.h"

#include <algorithm>

#include "pc/bios/bios.h"
#include "pc/crt/crt.h"
#include "pc/memory/memory.h"
#include "pc/scheduler/scheduler.h"
#include "pc/video/cell_writer.h"
#include "pc/video/video.h"
#include "records/text_utils.h"

namespace editor {

namespace {

constexpr unsigned kBeepHz = 450;
constexpr unsigned kBeepMs = 15;

bool g_insert_mode = false;
CursorKind g_cursor_at_start = CursorKind::underline;

std::string cut(std::string_view text) { return std::string(text.substr(0, records::kMaxText)); }

// How many cells of the field's row lie from the field's start to the right edge: the
// field is drawn in its row only, so a text longer than the row never wraps or scrolls
// the screen; its hidden part stays in the buffer.
int cells_to_row_end(const FieldEditState& state) {
    return std::max(0, pc::video::kColumns - state.start_column + 1);
}

std::uint16_t field_offset(const FieldEditState& state) {
    return pc::video::cell_offset(state.start_column, state.start_row);
}

// The text in the field's cells from its start, in the field attribute.
void show_text(const FieldEditState& state, std::string_view text) {
    const auto shown = text.substr(0, static_cast<std::size_t>(cells_to_row_end(state)));
    pc::video::put_text(pc::text_segment(), field_offset(state), shown, state.field_attr);
}

// The cursor on the buffer's cursor index, held inside the row.
void place_cursor(const FieldEditState& state) {
    const int column = std::min(state.start_column + state.cursor - 1, pc::video::kColumns);
    pc::bios::set_cursor_position(column, state.start_row);
}

int length(const FieldEditState& state) { return static_cast<int>(state.buffer.size()); }

// One key of the field, acted on by its full code.
void act_on_key(FieldEditState& state, std::string& result) {
    namespace bios = pc::bios;
    switch (state.last_key) {
        case bios::kKeyInsert: g_insert_mode = !g_insert_mode; break;
        case bios::kKeyDelete:
            if (!state.buffer.empty()) delete_at_cursor(state);
            break;
        case bios::kKeyEnter:
            result = state.buffer;
            state.done = true;
            break;
        case bios::kKeyBackspace:
            if (state.cursor > 1) {
                --state.cursor;
                delete_at_cursor(state);
            } else {
                error_beep();
            }
            break;
        case bios::kKeyEscape:
            result = kEscapeText;
            state.done = true;
            clear_field(state);
            state.buffer.clear();
            break;
        case bios::kKeyLeft:
            if (state.cursor > 1) --state.cursor;
            break;
        case bios::kKeyRight:
            if (state.cursor <= length(state)) ++state.cursor;
            break;
        case bios::kKeyHome: state.cursor = 1; break;
        case bios::kKeyEnd: state.cursor = length(state) + 1; break;
        default: {
            const auto ch = static_cast<std::uint8_t>(state.last_key & 0xFF);
            if (ch >= 0x20)
                put_char(state, static_cast<char>(ch));
            else
                error_beep();
        }
    }
}

}  // namespace

void start_field_entry() {
    g_insert_mode = false;
    g_cursor_at_start = current_cursor_kind();
}

CursorKind cursor_kind_at_start() { return g_cursor_at_start; }

bool insert_mode() { return g_insert_mode; }

std::uint16_t read_key_code() { return pc::bios::read_key(); }

void error_beep() {
    pc::crt::sound(kBeepHz);
    pc::delay_ms(kBeepMs);
    pc::crt::no_sound();
}

void clear_field(const FieldEditState& state) {
    const int count = std::min<int>(state.width, cells_to_row_end(state));
    pc::video::fill_cells(pc::text_segment(), field_offset(state), count, ' ', state.field_attr);
    pc::bios::set_cursor_position(state.start_column, state.start_row);
}

void delete_at_cursor(FieldEditState& state) {
    if (state.cursor <= length(state))
        state.buffer.erase(static_cast<std::size_t>(state.cursor - 1), 1);
    show_text(state, state.buffer + ' ');
}

void put_char(FieldEditState& state, char ch) {
    const auto at = static_cast<std::size_t>(state.cursor - 1);
    if (g_insert_mode) {
        if (length(state) < state.width) {
            state.buffer.insert(at, 1, ch);
            ++state.cursor;
        } else {
            error_beep();
        }
    } else if (state.cursor <= state.width) {
        if (at < state.buffer.size())
            state.buffer[at] = ch;
        else
            state.buffer.push_back(ch);
        ++state.cursor;
    } else {
        error_beep();
    }
}

std::string edit_field(std::uint8_t width, std::string_view prompt, std::uint8_t field_attr,
                       std::string_view initial) {
    FieldEditState state;
    state.prompt = cut(prompt);
    state.buffer = cut(initial);
    state.width = width;
    state.field_attr = field_attr;
    state.saved_attr = pc::crt::text_attr();

    pc::crt::write(state.prompt);
    pc::crt::set_text_attr(field_attr);
    state.start_column = pc::bios::cursor_column();
    state.start_row = pc::bios::cursor_row();
    clear_field(state);
    state.cursor = length(state) + 1;

    std::string result;
    while (!state.done) {
        show_text(state, state.buffer);
        place_cursor(state);
        set_cursor_kind(g_insert_mode ? CursorKind::block : CursorKind::underline);
        state.last_key = read_key_code();
        act_on_key(state, result);
    }
    pc::crt::set_text_attr(state.saved_attr);
    pc::crt::writeln();
    return result;
}

}  // namespace editor
