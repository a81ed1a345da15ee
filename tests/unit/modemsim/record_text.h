// A call record for the modem simulator's tests, from the lines of its text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/record/record_format.h"

namespace modemsim_tests {

// A record from its lines, after the first that names the format.
inline pc::record::Record record_of(const std::vector<std::string>& lines) {
    std::string text = std::string(pc::record::kRecordMagic) + "\n";
    for (const std::string& line : lines) text += line + "\n";
    pc::record::Record r;
    std::string error;
    EXPECT_TRUE(pc::record::parse_record(text, &r, &error)) << error;
    return r;
}

}  // namespace modemsim_tests
