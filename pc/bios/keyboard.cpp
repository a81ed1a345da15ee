// The BIOS keyboard: key codes of typed characters and the keyboard buffer (INT 16h).
#include <array>
#include <deque>

#include "pc/bios/bios.h"
#include "pc/scheduler/scheduler.h"
#include "pc/speaker/speaker.h"

namespace pc::bios {

namespace {

// Scan codes of the US keyboard for the printable ASCII characters, from 20h to 7Eh.
constexpr std::array<std::uint8_t, 0x5F> kPrintableScan = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //  !"#$%&'
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 01234567
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 89:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ABCDEFG
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // HIJKLMNO
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // PQRSTUVW
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // XYZ[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // `abcdefg
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // hijklmno
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // pqrstuvw
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // xyz{|}~
};

// The keyboard buffer as a ring of 16 words; head == tail means empty.
constexpr int kRingWords = kKeyBufferSize + 1;
std::array<std::uint16_t, kRingWords> g_ring{};
int g_head = 0;
int g_tail = 0;

// The keys waiting for room in the ring, oldest first. While any wait the ring is full.
std::deque<std::uint16_t> g_held;

bool ring_full() { return (g_tail + 1) % kRingWords == g_head; }

void store_in_ring(std::uint16_t code) {
    g_ring[g_tail] = code;
    g_tail = (g_tail + 1) % kRingWords;
}

}  // namespace

std::uint16_t key_code_for_char(std::uint8_t ch) {
    switch (ch) {
        case 0x00: return 0x0300;  // Ctrl-@ (Ctrl-2)
        case 0x08: return kKeyBackspace;
        case 0x09: return kKeyTab;
        case 0x0D: return kKeyEnter;
        case 0x1B: return kKeyEscape;
        case 0x7F: return 0x0E7F;  // Ctrl-Backspace
        default: break;
    }
    if (ch >= 0x01 && ch <= 0x1A) {  // Ctrl-A .. Ctrl-Z: the letter's scan code
        return static_cast<std::uint16_t>(kPrintableScan['A' - 0x20 + ch - 1] << 8 | ch);
    }
    if (ch >= 0x1C && ch <= 0x1F) {  // Ctrl-\ Ctrl-] Ctrl-^ Ctrl-_
        return static_cast<std::uint16_t>(kPrintableScan[ch + 0x40 - 0x20] << 8 | ch);
    }
    if (ch >= 0x20 && ch < 0x7F) {
        return static_cast<std::uint16_t>(kPrintableScan[ch - 0x20] << 8 | ch);
    }
    return ch;  // 80h and up
}

void push_key(std::uint16_t code) {
    if (!ring_full()) {
        store_in_ring(code);
        note_event();
    } else if (held_keys() < kHeldKeysMax) {
        g_held.push_back(code);
    } else {
        speaker::bell();
    }
}

bool key_available() {
    before_input();
    give_time();
    return g_head != g_tail;
}

std::uint16_t peek_key() { return key_available() ? g_ring[g_head] : 0; }

std::uint16_t read_key() {
    // Nothing but a key (or a signal, which ends the program) can end this wait.
    while (!key_available()) idle_seconds(3600);
    const std::uint16_t code = g_ring[g_head];
    g_head = (g_head + 1) % kRingWords;
    if (!g_held.empty()) {  // the oldest waiting key takes the place just freed
        store_in_ring(g_held.front());
        g_held.pop_front();
    }
    return code;
}

int held_keys() { return static_cast<int>(g_held.size()); }

void clear_keys() {
    g_head = g_tail = 0;
    g_held.clear();
}

}  // namespace pc::bios
