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

}  // namespace callback
