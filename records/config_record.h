// ConfigRecord: the door's configuration, the one 390-byte record of QRIX100.DAT, written by
// the editor and read by the door.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "records/fixed_record.h"

namespace records {

// Members of the hangup_type set; the editor sets exactly one of them.
enum class Hangup : std::uint8_t {
    always = 0,        // drop every caller at the end
    never = 1,         // return every caller to the BBS
    ld_only = 2,       // drop a caller called back long distance
    bad_pw_only = 3,   // drop a caller after three wrong passwords
    bad_pw_or_ld = 4,  // tested after three wrong passwords
};

// Members of the transfer_program set: with gsz present the program is GSZ, else DSZ.
enum class TransferProgram : std::uint8_t { gsz = 0, dsz = 1 };

// The one-byte set holding just that member.
constexpr std::uint8_t set_of(Hangup member) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(member));
}
constexpr std::uint8_t set_of(TransferProgram member) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(member));
}

class ConfigRecord : public FixedRecord<390> {
public:
    static constexpr StringField kBbsPath{0, 40};
    static constexpr StringField kModemInit{41, 78};
    static constexpr StringField kPreDial{120, 30};
    static constexpr std::size_t kValidationKey = 151;
    static constexpr std::size_t kDialAttempts = 152;
    static constexpr std::size_t kPhoneVals = 153;
    static constexpr std::size_t kTimeoutMinutes = 154;
    static constexpr std::size_t kAddSysopComment = 155;
    static constexpr std::size_t kSendBeeps = 156;
    static constexpr std::size_t kAllowFonChange = 157;
    static constexpr std::size_t kRulesDownloadable = 158;
    static constexpr std::size_t kTransferProgram = 159;
    static constexpr std::size_t kAllowLdCalls = 160;
    static constexpr std::size_t kAddVoiceToTrash = 161;
    static constexpr std::size_t kHangupType = 162;
    static constexpr std::size_t kUserAborts = 163;
    static constexpr StringField kOpeningScreen{164, 8};
    static constexpr StringField kApprovedScreen{173, 8};
    static constexpr StringField kValidatedScreen{182, 8};
    static constexpr StringField kAlreadyScreen{191, 8};
    static constexpr StringField kNotLocalScreen{200, 8};
    static constexpr StringField kPreRulesScreen{209, 8};
    static constexpr StringField kRulesFile{218, 78};
    static constexpr StringField kLogFile{297, 78};
    static constexpr std::size_t kLogLevel = 376;
    static constexpr StringField kTrashcanFile{377, 12};

    // The record the editor creates: every field at its default, the bytes past each
    // string's length 0.
    static ConfigRecord defaults();

    std::string bbs_path() const { return string_at(kBbsPath); }
    void set_bbs_path(std::string_view v) { set_string_at(kBbsPath, v); }
    std::string modem_init() const { return string_at(kModemInit); }
    void set_modem_init(std::string_view v) { set_string_at(kModemInit, v); }
    std::string pre_dial() const { return string_at(kPreDial); }
    void set_pre_dial(std::string_view v) { set_string_at(kPreDial, v); }
    char validation_key() const { return static_cast<char>(u8_at(kValidationKey)); }
    void set_validation_key(char v) { set_u8_at(kValidationKey, static_cast<std::uint8_t>(v)); }
    std::uint8_t dial_attempts() const { return u8_at(kDialAttempts); }
    void set_dial_attempts(std::uint8_t v) { set_u8_at(kDialAttempts, v); }
    std::uint8_t phone_vals() const { return u8_at(kPhoneVals); }
    void set_phone_vals(std::uint8_t v) { set_u8_at(kPhoneVals, v); }
    std::uint8_t timeout_minutes() const { return u8_at(kTimeoutMinutes); }
    void set_timeout_minutes(std::uint8_t v) { set_u8_at(kTimeoutMinutes, v); }
    bool add_sysop_comment() const { return bool_at(kAddSysopComment); }
    void set_add_sysop_comment(bool v) { set_bool_at(kAddSysopComment, v); }
    bool send_beeps() const { return bool_at(kSendBeeps); }
    void set_send_beeps(bool v) { set_bool_at(kSendBeeps, v); }
    bool allow_fon_change() const { return bool_at(kAllowFonChange); }
    void set_allow_fon_change(bool v) { set_bool_at(kAllowFonChange, v); }
    bool rules_downloadable() const { return bool_at(kRulesDownloadable); }
    void set_rules_downloadable(bool v) { set_bool_at(kRulesDownloadable, v); }
    std::uint8_t transfer_program() const { return u8_at(kTransferProgram); }
    void set_transfer_program(std::uint8_t set) { set_u8_at(kTransferProgram, set); }
    bool transfer_program_has(TransferProgram member) const {
        return (transfer_program() & set_of(member)) != 0;
    }
    // The name of the host's transfer program the set chooses: "GSZ" or "DSZ".
    const char* transfer_program_name() const {
        return transfer_program_has(TransferProgram::gsz) ? "GSZ" : "DSZ";
    }
    bool allow_ld_calls() const { return bool_at(kAllowLdCalls); }
    void set_allow_ld_calls(bool v) { set_bool_at(kAllowLdCalls, v); }
    bool add_voice_to_trash() const { return bool_at(kAddVoiceToTrash); }
    void set_add_voice_to_trash(bool v) { set_bool_at(kAddVoiceToTrash, v); }
    std::uint8_t hangup_type() const { return u8_at(kHangupType); }
    void set_hangup_type(std::uint8_t set) { set_u8_at(kHangupType, set); }
    bool hangup_type_has(Hangup member) const { return (hangup_type() & set_of(member)) != 0; }
    std::uint8_t user_aborts() const { return u8_at(kUserAborts); }
    void set_user_aborts(std::uint8_t v) { set_u8_at(kUserAborts, v); }
    std::string opening_screen() const { return string_at(kOpeningScreen); }
    void set_opening_screen(std::string_view v) { set_string_at(kOpeningScreen, v); }
    std::string approved_screen() const { return string_at(kApprovedScreen); }
    void set_approved_screen(std::string_view v) { set_string_at(kApprovedScreen, v); }
    std::string validated_screen() const { return string_at(kValidatedScreen); }
    void set_validated_screen(std::string_view v) { set_string_at(kValidatedScreen, v); }
    std::string already_screen() const { return string_at(kAlreadyScreen); }
    void set_already_screen(std::string_view v) { set_string_at(kAlreadyScreen, v); }
    std::string not_local_screen() const { return string_at(kNotLocalScreen); }
    void set_not_local_screen(std::string_view v) { set_string_at(kNotLocalScreen, v); }
    std::string pre_rules_screen() const { return string_at(kPreRulesScreen); }
    void set_pre_rules_screen(std::string_view v) { set_string_at(kPreRulesScreen, v); }
    std::string rules_file() const { return string_at(kRulesFile); }
    void set_rules_file(std::string_view v) { set_string_at(kRulesFile, v); }
    std::string log_file() const { return string_at(kLogFile); }
    void set_log_file(std::string_view v) { set_string_at(kLogFile, v); }
    std::uint8_t log_level() const { return u8_at(kLogLevel); }
    void set_log_level(std::uint8_t v) { set_u8_at(kLogLevel, v); }
    std::string trashcan_file() const { return string_at(kTrashcanFile); }
    void set_trashcan_file(std::string_view v) { set_string_at(kTrashcanFile, v); }
};

}  // namespace records
