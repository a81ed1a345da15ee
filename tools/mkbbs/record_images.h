// The byte images of the records mkbbs writes. This is the host's side of the layouts, kept
// apart from the door's own record code on purpose: its own small encoder and its own table
// of offsets, so that a layout mistake on one side shows against the other.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tools/mkbbs/description.h"

namespace mkbbs {

enum class RecordKind { status, user, key, board, notice, config };

std::size_t record_size(RecordKind kind);

// Writes one "field = value" setting into a record image. Besides the named fields, every
// kind takes string@N, u8@N, u16@N, s16@N and real@N for the field at byte offset N.
// Throws DescriptionError for an unknown field or a value the field cannot hold.
void apply_setting(RecordKind kind, std::string& image, std::string_view field,
                   std::string_view value);

// The whole record: zero bytes (for the configuration, the defaults), then the settings.
std::string record_image(RecordKind kind, const FieldValues& values);

// The value of a field that lists numbers, separated by blanks or commas, each from low to
// high.
std::vector<long> number_list(std::string_view field, std::string_view text, long low, long high);

// The 6-byte real nearest to value.
std::string real48_bytes(double value);

}  // namespace mkbbs
