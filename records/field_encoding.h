// The field encodings shared by the fixed-size records of the door's and the host's files:
// length-prefixed strings, fixed-width blank-padded text, little-endian integers, the 6-byte
// real, the set of the letters A to Z and the set of 0 to 23.
//
// Every reader and writer works on the record's bytes in place, so bytes that no field names
// keep whatever the file held. An offset or width that does not fit the bytes throws
// std::out_of_range: field positions are constants, so that is a programming error.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace records {

using Bytes = std::span<const std::uint8_t>;
using MutableBytes = std::span<std::uint8_t>;

// A string[width] field: a length byte at offset, then width character bytes.
struct StringField {
    std::size_t offset;
    std::size_t width;
};

// The string's characters. A length byte larger than the width counts as the width; a width
// that runs past the end of the bytes is cut there.
std::string read_string(Bytes bytes, std::size_t offset, std::size_t width);
// Writes the length byte and the first `width` characters of text. The character bytes past
// the new length stay as they were.
void write_string(MutableBytes bytes, std::size_t offset, std::size_t width, std::string_view text);

// A fixed-width text field without a length byte: all `width` bytes as they stand.
std::string read_text(Bytes bytes, std::size_t offset, std::size_t width);
// The text cut to the width and padded with blanks to the full width.
void write_text(MutableBytes bytes, std::size_t offset, std::size_t width, std::string_view text);

std::uint8_t read_u8(Bytes bytes, std::size_t offset);
std::uint16_t read_u16(Bytes bytes, std::size_t offset);
std::int16_t read_s16(Bytes bytes, std::size_t offset);
void write_u8(MutableBytes bytes, std::size_t offset, std::uint8_t value);
void write_u16(MutableBytes bytes, std::size_t offset, std::uint16_t value);
void write_s16(MutableBytes bytes, std::size_t offset, std::int16_t value);

// The 6-byte real: byte 0 the exponent biased by 129 (0 means the value 0), bytes 1 to 5 the
// 39-bit fraction, least significant byte first, the sign in bit 7 of byte 5.
using Real48 = std::array<std::uint8_t, 6>;
double real48_value(const Real48& real);
// The nearest 6-byte real. Magnitudes below the smallest one give 0; above the largest, the
// largest with the value's sign.
Real48 real48_from(double value);
double read_real48(Bytes bytes, std::size_t offset);
void write_real48(MutableBytes bytes, std::size_t offset, double value);

// A number as it is shown: truncated toward zero, held to the 32-bit signed range.
std::int32_t truncate_toward_zero(double value);

// The set of the letters A to Z, 4 bytes: letter c is bit (c mod 8) of byte (c div 8) - 8.
// `bits` is those 4 bytes as one little-endian word, so letter c is bit c - 64 of it; the
// bits that stand for no letter are kept as they were read.
struct LetterSet {
    std::uint32_t bits = 0;

    // Only A to Z are members; any other character is never in the set and is not added.
    bool contains(char letter) const;
    void add(char letter);
    void remove(char letter);
    // The members in alphabetical order.
    std::string letters() const;
    static LetterSet of(std::string_view letters);

    bool operator==(const LetterSet&) const = default;
};
LetterSet read_letter_set(Bytes bytes, std::size_t offset);
void write_letter_set(MutableBytes bytes, std::size_t offset, LetterSet set);

// The set of 0 to 23, 3 bytes: member k is bit (k mod 8) of byte (k div 8), so `bits` is the
// three bytes as one little-endian number and member k is bit k of it.
struct Set24 {
    std::uint32_t bits = 0;

    // Only 0 to 23 are members; other numbers are never in the set and are not added.
    bool contains(int member) const;
    void add(int member);

    bool operator==(const Set24&) const = default;
};
Set24 read_set24(Bytes bytes, std::size_t offset);
void write_set24(MutableBytes bytes, std::size_t offset, Set24 set);

}  // namespace records
