// ValidationKeyRecord: one 179-byte record of the host's VALIDATE.DAT, named by its first
// byte, the key letter. The door only reads it.
#pragma once

#include <cstdint>

#include "records/fixed_record.h"

namespace records {

class ValidationKeyRecord : public FixedRecord<179> {
public:
    static constexpr std::size_t kKeyChar = 0;
    static constexpr std::size_t kSecurityLevel = 162;
    static constexpr std::size_t kDownloadSecurityLevel = 163;
    static constexpr std::size_t kKeyValue1 = 164;
    static constexpr std::size_t kKeyValue2 = 166;
    static constexpr std::size_t kKeyValue3 = 168;
    static constexpr std::size_t kFlags = 170;
    static constexpr std::size_t kOptionBits = 174;

    char key_char() const { return static_cast<char>(u8_at(kKeyChar)); }
    std::uint8_t security_level() const { return u8_at(kSecurityLevel); }
    std::uint8_t download_security_level() const { return u8_at(kDownloadSecurityLevel); }
    std::uint16_t key_value_1() const { return u16_at(kKeyValue1); }
    std::uint16_t key_value_2() const { return u16_at(kKeyValue2); }
    std::uint16_t key_value_3() const { return u16_at(kKeyValue3); }
    LetterSet flags() const { return letter_set_at(kFlags); }
    Set24 option_bits() const { return set24_at(kOptionBits); }
};

}  // namespace records
