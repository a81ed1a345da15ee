// Placeholders for the validation routines until they are built: validation does nothing,
// no letter is written and the rules are not offered.
#include "validation/letters.h"
#include "validation/rules_download.h"
#include "validation/user_validation.h"

namespace validation {

void validate_user() {}
bool prepare_letter_text(std::string_view) { return false; }
std::string write_letter(std::string_view) { return {}; }
std::string find_email_board() { return {}; }
std::string next_message_name(std::string_view) { return "1.MSG"; }
std::uint16_t highest_message_number(std::string_view) { return 0; }
void offer_rules_download() {}

}  // namespace validation
