// The configuration's options judged for `quorix10 --check`: values the editor would not
// set, or that make the door act in a way the sysop may not mean.
#pragma once

#include "records/config_record.h"
#include "rehearsal/report.h"

namespace rehearsal {

// A warning for each option whose value is worth a second look.
void check_options(Report& report, const records::ConfigRecord& config);

}  // namespace rehearsal
