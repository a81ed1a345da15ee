// Input from either side, the sysop's keyboard and the caller, with the carrier, the
// inactivity limit and the caller's time left watched on every wait.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace console {

// Seconds from the DOS date and time; runs on across midnight.
std::int32_t now_seconds();
// Days since 1 January 1990 (0 on that day).
std::uint16_t day_number(int day, int month, int year);
std::int32_t elapsed_seconds(std::int32_t start);
std::int32_t seconds_left();

// Ends the door (inactivity or time used up) or redraws the status lines.
void check_timers();
// A key is waiting on either side. Ends the door when the carrier is gone.
bool input_ready();
// Waits for a key from either side: the local keyboard wins; an extended local key
// reads as 0, then its scan code.
std::uint8_t get_char();
// The next key of either side in upper case, the idle wait running while there is none: the
// read of every prompt that takes keys one by one.
std::uint8_t next_key();
// 'Y' or 'N', echoed as "Yes" or "No".
std::uint8_t ask_yes_no(std::string_view prompt);
// 4 to 17 characters, upper case, each echoed as a shaded block.
std::string input_masked_line(std::string_view prompt);

// The wait of every input loop: passes of "wait, check the timers" until a key is there.
void wait_for_key();

// The idle wait of one pass of an input loop with nothing to read. A pass computes
// something new only when a key or a line event arrives, when the status rows' minute
// count changes, or when a limit runs out (the inactivity limit, the time left; only when
// `with_timers`, since the dialer runs none), so the wait sleeps until the first of those;
// a loop with a deadline of its own gives the seconds to it as at_most_seconds.
void idle_pass(bool with_timers = true, std::int32_t at_most_seconds = INT32_MAX);

}  // namespace console
