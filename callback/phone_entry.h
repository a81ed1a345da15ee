// Phone number entry: the number of the caller's record offered for confirmation, or a
// number typed in the ###-###-#### form, before the screening.
#pragma once

#include <string>
#include <string_view>

namespace callback {

// Sets the run's dial number: the record's voice number, confirmed or replaced by the
// caller when the configuration allows a change.
void confirm_phone_number();

// The prompt, then ten digits shown as they will stand (123-456-7890), with Backspace;
// gives the twelve characters "###-###-####".
std::string read_phone_number(std::string_view prompt);

}  // namespace callback
