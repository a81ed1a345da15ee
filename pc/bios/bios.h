// The BIOS services the programs use: the keyboard (INT 16h) and the cursor shape
// (INT 10h service 01h). Keys are the BIOS's 16-bit codes: scan code in the high byte,
// character code in the low byte (0 for keys without one).
#pragma once

#include <cstdint>

namespace pc::bios {

// Key codes the programs look at.
inline constexpr std::uint16_t kKeyEnter = 0x1C0D;
inline constexpr std::uint16_t kKeyEscape = 0x011B;
inline constexpr std::uint16_t kKeyBackspace = 0x0E08;
inline constexpr std::uint16_t kKeyTab = 0x0F09;
inline constexpr std::uint16_t kKeyShiftTab = 0x0F00;
inline constexpr std::uint16_t kKeyF1 = 0x3B00;  // F1..F10: 3B00h..4400h
inline constexpr std::uint16_t kKeyF10 = 0x4400;
inline constexpr std::uint16_t kKeyHome = 0x4700;
inline constexpr std::uint16_t kKeyUp = 0x4800;
inline constexpr std::uint16_t kKeyPageUp = 0x4900;
inline constexpr std::uint16_t kKeyLeft = 0x4B00;
inline constexpr std::uint16_t kKeyRight = 0x4D00;
inline constexpr std::uint16_t kKeyEnd = 0x4F00;
inline constexpr std::uint16_t kKeyDown = 0x5000;
inline constexpr std::uint16_t kKeyPageDown = 0x5100;
inline constexpr std::uint16_t kKeyInsert = 0x5200;
inline constexpr std::uint16_t kKeyDelete = 0x5300;

// The cursor keys with Ctrl held (Ctrl-Up and Ctrl-Down are the 101-key keyboard's).
inline constexpr std::uint16_t kKeyCtrlLeft = 0x7300;
inline constexpr std::uint16_t kKeyCtrlRight = 0x7400;
inline constexpr std::uint16_t kKeyCtrlEnd = 0x7500;
inline constexpr std::uint16_t kKeyCtrlHome = 0x7700;
inline constexpr std::uint16_t kKeyCtrlUp = 0x8D00;
inline constexpr std::uint16_t kKeyCtrlDown = 0x9100;

// The shift key held with a function key. With several held, the keyboard gives Alt's code
// before Ctrl's and Ctrl's before Shift's.
enum class KeyShift { none, shift, ctrl, alt };

// The code of function key n (1 to 10), alone (3B00h..4400h), with Shift (5400h..5D00h),
// Ctrl (5E00h..6700h) or Alt (6800h..7100h).
constexpr std::uint16_t key_f(int n, KeyShift held = KeyShift::none) {
    constexpr std::uint8_t kFirstScan[] = {0x3B, 0x54, 0x5E, 0x68};
    return static_cast<std::uint16_t>((kFirstScan[static_cast<int>(held)] + n - 1) << 8);
}

// The BIOS code of a character typed on a US PC keyboard: 'a' gives 1E61h, 'A' 1E41h,
// Ctrl-A (01h) 1E01h, CR the Enter key 1C0Dh. A byte from 80h up (typed with Alt and the
// keypad on a PC) has scan code 0.
std::uint16_t key_code_for_char(std::uint8_t ch);

// The keyboard buffer: 15 keys (a ring of 16 words with one kept free, as the BIOS kept
// it), all the program sees. The sysop's terminal and tests put keys in. A terminal gives a
// whole paste in one read, far faster than a typist, so a key that finds the buffer full
// waits outside it, in order, and moves in as the program takes keys: nothing typed or
// pasted is lost while at most kHeldKeysMax keys wait. A key past that is lost with a beep.
// A key put into the buffer wakes the machine's idle waits.
inline constexpr int kKeyBufferSize = 15;
inline constexpr int kHeldKeysMax = 4096;
void push_key(std::uint16_t code);
bool key_available();      // service 01h
std::uint16_t peek_key();  // the waiting key without taking it; 0 when none
std::uint16_t read_key();  // service 00h: waits for a key (an idle wait) and takes it
int held_keys();           // keys waiting outside the full buffer
// Flushes the type-ahead: the buffer and the keys waiting outside it.
void clear_keys();

// Video service 01h: cursor start and end scan lines (start after end, or bit 5 of the
// start line set, hides the cursor). Kept in the BIOS data area at 0040:0061 (start) and
// 0040:0060 (end).
void set_cursor_shape(std::uint8_t start, std::uint8_t end);
std::uint8_t cursor_start_line();
std::uint8_t cursor_end_line();
bool cursor_visible();

// Cursor position of page 0 (1-based screen column and row), at 0040:0050 (column) and
// 0040:0051 (row), 0-based there.
void set_cursor_position(int column, int row);
int cursor_column();
int cursor_row();

std::uint8_t video_mode();  // 0040:0049: 3 colour, 7 monochrome

}  // namespace pc::bios
