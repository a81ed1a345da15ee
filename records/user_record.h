// UserRecord: one 585-byte record of the host's USER.LST. Record 0 is the host's reference
// record, record n the user with number n. The door changes a few fields and writes the
// whole record back; every other byte goes back exactly as it was read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "records/fixed_record.h"

namespace records {

class UserRecord : public FixedRecord<585> {
public:
    // Fields the door only shows through screen macros carry their offset in the name.
    static constexpr StringField kShownText0{0, 36};
    static constexpr StringField kRealName{37, 36};
    static constexpr StringField kShownText74{74, 30};
    static constexpr StringField kShownText105{105, 30};
    static constexpr StringField kLocation{136, 30};
    static constexpr StringField kSysopComment{167, 30};
    static constexpr std::size_t kShownWord198 = 198;
    static constexpr StringField kPassword{202, 16};
    static constexpr StringField kVoicePhone{219, 12};
    static constexpr StringField kShownText232{232, 10};
    static constexpr StringField kDataPhone{243, 12};
    static constexpr std::size_t kShownReal446 = 446;
    static constexpr std::size_t kShownReal452 = 452;
    static constexpr std::size_t kShownReal458 = 458;
    static constexpr std::size_t kNumber = 464;  // signed
    static constexpr std::size_t kShownWord472 = 472;
    static constexpr std::size_t kShownWord474 = 474;
    static constexpr std::size_t kShownWord476 = 476;
    static constexpr std::size_t kShownSignedWord478 = 478;
    static constexpr std::size_t kShownWord480 = 480;
    static constexpr std::size_t kMinutesUsed = 482;
    static constexpr std::size_t kKeyValue1 = 484;
    static constexpr std::size_t kKeyValue2 = 488;
    static constexpr std::size_t kKeyValue3 = 490;
    static constexpr std::size_t kSecurityLevel = 497;
    static constexpr std::size_t kDownloadSecurityLevel = 498;
    static constexpr std::size_t kShownByte499 = 499;
    static constexpr std::size_t kShownByte500 = 500;
    static constexpr std::size_t kShownByte501 = 501;
    static constexpr std::size_t kShownByte502 = 502;
    static constexpr std::size_t kShownByte506 = 506;
    static constexpr std::size_t kFlags = 509;
    static constexpr std::size_t kOptionBits = 513;

    std::string real_name() const { return string_at(kRealName); }
    std::string location() const { return string_at(kLocation); }
    std::string sysop_comment() const { return string_at(kSysopComment); }
    void set_sysop_comment(std::string_view v) { set_string_at(kSysopComment, v); }
    std::string password() const { return string_at(kPassword); }
    std::string voice_phone() const { return string_at(kVoicePhone); }
    std::string data_phone() const { return string_at(kDataPhone); }
    void set_data_phone(std::string_view v) { set_string_at(kDataPhone, v); }
    std::int16_t number() const { return s16_at(kNumber); }
    std::uint16_t minutes_used() const { return u16_at(kMinutesUsed); }
    void set_minutes_used(std::uint16_t v) { set_u16_at(kMinutesUsed, v); }
    std::uint16_t key_value_1() const { return u16_at(kKeyValue1); }
    void set_key_value_1(std::uint16_t v) { set_u16_at(kKeyValue1, v); }
    std::uint16_t key_value_2() const { return u16_at(kKeyValue2); }
    void set_key_value_2(std::uint16_t v) { set_u16_at(kKeyValue2, v); }
    std::uint16_t key_value_3() const { return u16_at(kKeyValue3); }
    void set_key_value_3(std::uint16_t v) { set_u16_at(kKeyValue3, v); }
    std::uint8_t security_level() const { return u8_at(kSecurityLevel); }
    void set_security_level(std::uint8_t v) { set_u8_at(kSecurityLevel, v); }
    std::uint8_t download_security_level() const { return u8_at(kDownloadSecurityLevel); }
    void set_download_security_level(std::uint8_t v) { set_u8_at(kDownloadSecurityLevel, v); }
    LetterSet flags() const { return letter_set_at(kFlags); }
    void set_flags(LetterSet v) { set_letter_set_at(kFlags, v); }
    Set24 option_bits() const { return set24_at(kOptionBits); }
    void set_option_bits(Set24 v) { set_set24_at(kOptionBits, v); }
};

}  // namespace records
