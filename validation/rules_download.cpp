#include "validation/rules_download.h"

namespace validation {

// The rules are not offered yet: the transfer program's run is still to be built, so the
// door ends normally right after the validation.
void offer_rules_download() {}

}  // namespace validation
