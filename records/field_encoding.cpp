#include "records/field_encoding.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace records {

namespace {

void check_range(std::size_t size, std::size_t offset, std::size_t length) {
    if (offset > size || length > size - offset)
        throw std::out_of_range("record field past the end of the record");
}

// An unsigned little-endian number of `length` bytes (at most 4).
std::uint32_t read_le(Bytes bytes, std::size_t offset, std::size_t length) {
    check_range(bytes.size(), offset, length);
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < length; ++i) value |= std::uint32_t{bytes[offset + i]} << (8 * i);
    return value;
}

void write_le(MutableBytes bytes, std::size_t offset, std::size_t length, std::uint32_t value) {
    check_range(bytes.size(), offset, length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Room for characters after the length byte, cut at the end of the bytes.
std::size_t string_room(std::size_t size, std::size_t offset, std::size_t width) {
    check_range(size, offset, 1);
    return std::min(width, size - offset - 1);
}

constexpr int kRealBias = 129;
constexpr int kFractionBits = 39;

}  // namespace

std::string read_string(Bytes bytes, std::size_t offset, std::size_t width) {
    const std::size_t room = string_room(bytes.size(), offset, width);
    const std::size_t length = std::min<std::size_t>(bytes[offset], room);
    const auto* first = reinterpret_cast<const char*>(bytes.data() + offset + 1);
    return std::string(first, length);
}

void write_string(MutableBytes bytes, std::size_t offset, std::size_t width,
                  std::string_view text) {
    const std::size_t room = std::min<std::size_t>(string_room(bytes.size(), offset, width), 255);
    const std::size_t length = std::min(text.size(), room);
    bytes[offset] = static_cast<std::uint8_t>(length);
    std::copy_n(text.begin(), length, bytes.begin() + static_cast<std::ptrdiff_t>(offset + 1));
}

std::string read_text(Bytes bytes, std::size_t offset, std::size_t width) {
    check_range(bytes.size(), offset, width);
    return std::string(reinterpret_cast<const char*>(bytes.data() + offset), width);
}

void write_text(MutableBytes bytes, std::size_t offset, std::size_t width, std::string_view text) {
    check_range(bytes.size(), offset, width);
    const std::size_t length = std::min(text.size(), width);
    auto field = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
    std::copy_n(text.begin(), length, field);
    std::fill(field + static_cast<std::ptrdiff_t>(length),
              field + static_cast<std::ptrdiff_t>(width), ' ');
}

std::uint8_t read_u8(Bytes bytes, std::size_t offset) {
    check_range(bytes.size(), offset, 1);
    return bytes[offset];
}

std::uint16_t read_u16(Bytes bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(read_le(bytes, offset, 2));
}

std::int16_t read_s16(Bytes bytes, std::size_t offset) {
    return static_cast<std::int16_t>(read_u16(bytes, offset));
}

void write_u8(MutableBytes bytes, std::size_t offset, std::uint8_t value) {
    check_range(bytes.size(), offset, 1);
    bytes[offset] = value;
}

void write_u16(MutableBytes bytes, std::size_t offset, std::uint16_t value) {
    write_le(bytes, offset, 2, value);
}

void write_s16(MutableBytes bytes, std::size_t offset, std::int16_t value) {
    write_u16(bytes, offset, static_cast<std::uint16_t>(value));
}

double real48_value(const Real48& real) {
    if (real[0] == 0) return 0.0;
    std::uint64_t fraction = real[5] & 0x7F;
    for (int i = 4; i >= 1; --i) fraction = fraction << 8 | real[static_cast<std::size_t>(i)];
    const double magnitude = std::ldexp(
        1.0 + std::ldexp(static_cast<double>(fraction), -kFractionBits), real[0] - kRealBias);
    return (real[5] & 0x80) ? -magnitude : magnitude;
}

Real48 real48_from(double value) {
    Real48 real{};
    if (value == 0.0 || std::isnan(value)) return real;
    const bool negative = value < 0;
    int exponent = 0;
    // |value| = m * 2^exponent with m in [0.5, 1), that is (2m) * 2^(exponent - 1).
    const double m = std::frexp(std::fabs(value), &exponent);
    int biased = exponent - 1 + kRealBias;
    auto fraction =
        static_cast<std::uint64_t>(std::llround(std::ldexp(2.0 * m - 1.0, kFractionBits)));
    if (fraction >> kFractionBits) {  // rounded up to the next power of two
        fraction = 0;
        ++biased;
    }
    if (biased < 1) return real;
    if (biased > 255 || std::isinf(value)) {
        biased = 255;
        fraction = (std::uint64_t{1} << kFractionBits) - 1;
    }
    real[0] = static_cast<std::uint8_t>(biased);
    for (std::size_t i = 1; i <= 5; ++i) {
        real[i] = static_cast<std::uint8_t>(fraction & 0xFF);
        fraction >>= 8;
    }
    if (negative) real[5] |= 0x80;
    return real;
}

double read_real48(Bytes bytes, std::size_t offset) {
    check_range(bytes.size(), offset, 6);
    Real48 real;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), 6, real.begin());
    return real48_value(real);
}

void write_real48(MutableBytes bytes, std::size_t offset, double value) {
    check_range(bytes.size(), offset, 6);
    const Real48 real = real48_from(value);
    std::copy(real.begin(), real.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

std::int32_t truncate_toward_zero(double value) {
    constexpr double kLow = std::numeric_limits<std::int32_t>::min();
    constexpr double kHigh = std::numeric_limits<std::int32_t>::max();
    if (std::isnan(value)) return 0;
    return static_cast<std::int32_t>(std::clamp(std::trunc(value), kLow, kHigh));
}

namespace {

bool is_letter(char c) { return c >= 'A' && c <= 'Z'; }
std::uint32_t letter_bit(char c) { return std::uint32_t{1} << (c - 64); }

}  // namespace

bool LetterSet::contains(char letter) const {
    return is_letter(letter) && (bits & letter_bit(letter)) != 0;
}

void LetterSet::add(char letter) {
    if (is_letter(letter)) bits |= letter_bit(letter);
}

void LetterSet::remove(char letter) {
    if (is_letter(letter)) bits &= ~letter_bit(letter);
}

std::string LetterSet::letters() const {
    std::string out;
    for (char c = 'A'; c <= 'Z'; ++c)
        if (contains(c)) out += c;
    return out;
}

LetterSet LetterSet::of(std::string_view letters) {
    LetterSet set;
    for (char c : letters) set.add(c);
    return set;
}

LetterSet read_letter_set(Bytes bytes, std::size_t offset) {
    return LetterSet{read_le(bytes, offset, 4)};
}

void write_letter_set(MutableBytes bytes, std::size_t offset, LetterSet set) {
    write_le(bytes, offset, 4, set.bits);
}

bool Set24::contains(int member) const {
    return member >= 0 && member <= 23 && (bits >> member & 1) != 0;
}

void Set24::add(int member) {
    if (member >= 0 && member <= 23) bits |= std::uint32_t{1} << member;
}

Set24 read_set24(Bytes bytes, std::size_t offset) { return Set24{read_le(bytes, offset, 3)}; }

void write_set24(MutableBytes bytes, std::size_t offset, Set24 set) {
    write_le(bytes, offset, 3, set.bits);
}

}  // namespace records
