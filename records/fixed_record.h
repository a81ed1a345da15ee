// The base of every record type: the record's exact byte image as it is stored, with
// generic readers and writers by offset. The record types add named accessors on top; the
// screen-file macros, which address fields by offset, use the generic readers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "records/field_encoding.h"

namespace records {

template <std::size_t N>
class FixedRecord {
public:
    static constexpr std::size_t kSize = N;
    std::array<std::uint8_t, N> bytes{};  // the record as stored

    std::string string_at(std::size_t offset, std::size_t width) const {
        return read_string(bytes, offset, width);
    }
    std::string string_at(StringField field) const { return string_at(field.offset, field.width); }
    std::string text_at(std::size_t offset, std::size_t width) const {
        return read_text(bytes, offset, width);
    }
    std::uint8_t u8_at(std::size_t offset) const { return read_u8(bytes, offset); }
    bool bool_at(std::size_t offset) const { return u8_at(offset) != 0; }
    std::uint16_t u16_at(std::size_t offset) const { return read_u16(bytes, offset); }
    std::int16_t s16_at(std::size_t offset) const { return read_s16(bytes, offset); }
    double real48_at(std::size_t offset) const { return read_real48(bytes, offset); }
    LetterSet letter_set_at(std::size_t offset) const { return read_letter_set(bytes, offset); }
    Set24 set24_at(std::size_t offset) const { return read_set24(bytes, offset); }

    void set_string_at(std::size_t offset, std::size_t width, std::string_view text) {
        write_string(bytes, offset, width, text);
    }
    void set_string_at(StringField field, std::string_view text) {
        set_string_at(field.offset, field.width, text);
    }
    void set_text_at(std::size_t offset, std::size_t width, std::string_view text) {
        write_text(bytes, offset, width, text);
    }
    void set_u8_at(std::size_t offset, std::uint8_t value) { write_u8(bytes, offset, value); }
    void set_bool_at(std::size_t offset, bool value) { set_u8_at(offset, value ? 1 : 0); }
    void set_u16_at(std::size_t offset, std::uint16_t value) { write_u16(bytes, offset, value); }
    void set_s16_at(std::size_t offset, std::int16_t value) { write_s16(bytes, offset, value); }
    void set_real48_at(std::size_t offset, double value) { write_real48(bytes, offset, value); }
    void set_letter_set_at(std::size_t offset, LetterSet set) {
        write_letter_set(bytes, offset, set);
    }
    void set_set24_at(std::size_t offset, Set24 set) { write_set24(bytes, offset, set); }
};

}  // namespace records
