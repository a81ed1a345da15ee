#include "records/config_record.h"

namespace records {

ConfigRecord ConfigRecord::defaults() {
    ConfigRecord c;
    c.set_bbs_path("C:\\BBS");
    c.set_modem_init("ATM1X4V1S0=0H0");
    c.set_pre_dial("ATDT");
    c.set_validation_key('~');
    c.set_dial_attempts(5);
    c.set_phone_vals(1);
    c.set_timeout_minutes(3);
    c.set_add_sysop_comment(true);
    c.set_send_beeps(true);
    c.set_allow_fon_change(true);
    c.set_rules_downloadable(false);
    c.set_transfer_program(set_of(TransferProgram::dsz));
    c.set_allow_ld_calls(false);
    c.set_add_voice_to_trash(true);
    c.set_hangup_type(set_of(Hangup::never));
    c.set_user_aborts(0);
    c.set_opening_screen("QRIXOPEN");
    c.set_approved_screen("OKAY2VAL");
    c.set_validated_screen("AFTERVAL");
    c.set_already_screen("TRASHFON");
    c.set_not_local_screen("NOTLOCAL");
    c.set_pre_rules_screen("PRE-DOWN");
    c.set_rules_file("MYRULES.TXT");
    c.set_log_file("QUORIX10.LOG");
    c.set_log_level(1);
    c.set_trashcan_file("QRIXTRSH.FON");
    return c;
}

}  // namespace records
