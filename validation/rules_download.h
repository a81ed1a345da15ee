// The rules download: after a validation, the BBS rules file offered to the caller through
// the external transfer program GSZ or DSZ.
#pragma once

namespace validation {

// Asks the caller whether to download the rules and runs the transfer program on the
// caller's line; an N answer ends the door normally.
void offer_rules_download();

}  // namespace validation
