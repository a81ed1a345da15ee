// The callback dialer: the dial screen for the sysop, the modem hung up, kept busy,
// initialised and made to dial the approved number, its answers read and judged over the
// configured attempts, the sysop's keys obeyed, and a re-established call handed to the
// password challenge.
#pragma once

#include <string_view>

namespace callback {

// Shows the dial screen and runs the dialer. Returns after the password challenge and
// what follows it have returned; every failure ends the door with its reason.
void begin_callback();

// The dialer proper: attempts of modem reset, initialisation, dial and result until a
// connection, the carrier, the end of the attempts or the sysop's abort.
void dial_caller();

// Acts on the sysop's keys waiting on the local keyboard: F1 recycle the modem, F2 and F3
// more and less time, F7 and F8 one dial attempt less or more, ESC abort (a second ESC
// withdraws it). The characters ; < = A B act as F1 F2 F3 F7 F8.
void handle_dial_keys();

// Whether a modem result is a numeric result code: digits after optional leading blanks
// and nothing after them; its value in *value.
bool numeric_result(std::string_view result, int* value);

// What a modem result means to the dialer's judge (step D), before any of it is acted on:
// the meaning of its numeric code, then its words in the order the judge tests them.
enum class NumericMeaning {
    none,           // not a numeric result, or a code without a meaning
    no_connection,  // 0, 3, 7, 8, 9, 12
    connection,     // 1, 5, 10, 13, 18, 20, 21, 25
    ignored,        // 2, 6: not counted as an attempt
    reset_modem,    // 4: the modem is reset and dials again
    read_again,     // 11: the next result is read
};
struct ResultMeaning {
    NumericMeaning numeric = NumericMeaning::none;
    // Ignored results among the words: "ERROR" anywhere, "OK" alone, "NO DIAL" anywhere
    // (each counts once).
    int ignored_words = 0;
    bool connect = false;        // "CONNECT" anywhere
    bool no_connection = false;  // "BUSY", "NO ANSWER", "VOICE" or "NO CARRIER" anywhere
    bool ringing = false;        // "RINGING" anywhere: the next result is read
    bool ring = false;           // "RING" alone: an ignored result
};
ResultMeaning result_meaning(std::string_view result);

}  // namespace callback
