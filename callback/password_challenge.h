// The password challenge after the callback: the caller at the far end of the re-established
// call proves to be the caller of the record by the password, in three tries dressed as a
// baseball scene; a proven caller is validated.
#pragma once

namespace callback {

// Runs the challenge and, for the right password, user validation. Three wrong passwords
// end the door with ExitReason 8.
void password_challenge();

}  // namespace callback
