// The run: every value of the door that lives for the whole run of one caller. The
// start-up sets the parameters and reads the records; the phases set what they learn; the
// dialer's attempt, which the status rows show, is here as well. One caller, one run, one
// instance, with one reset, so that a test starts from a fresh run as a real start of the
// door does. A Part's own working state (the console's ANSI state, the activity log's
// buffer, the dialer's state) is that Part's process-wide value, a PartState, which the same
// reset makes fresh.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/config_record.h"
#include "records/node_status_record.h"
#include "records/user_record.h"
#include "records/validation_key_record.h"

namespace session {

// The file a run ended on.
struct FileEnd {
    std::string dos_path;
    int io_error = 0;  // 0: the end is about no file
    std::string cause;
};

struct Run {
    // ---- The command line, as the host passed it, and what start-up made of it ----
    std::vector<std::string> command_line;  // without the program's name
    std::uint32_t baud_rate = 9600;         // wider than 16 bits: a locked 115200 stays 115200
    std::int16_t time_left_minutes = 0;
    std::int16_t user_number = 0;
    std::string user_number_parameter;  // the 3rd parameter as the host passed it
    bool use_ansi = false;
    std::int16_t com_port = 0;
    bool local_mode = false;

    std::uint8_t file_open_mode = 2;       // DOS open mode for the binary data files
    std::string door_dir;                  // the door's directory, at most 79 characters
    std::uint8_t normal_text_attr = 0x07;  // the local text attribute when the door started

    // ---- The records the door keeps for the run ----
    records::ConfigRecord config;
    records::NodeStatusRecord node_status;
    records::UserRecord user;
    std::uint8_t reference_security_level = 0;  // record 0's security level
    records::ValidationKeyRecord validation_key;

    // ---- The phone number under test, and what the phases learn ----
    std::string dial_number;     // at most 18 characters
    std::string entered_number;  // at most 18 characters
    bool local_call = false;
    bool pre_validated = false;
    // The pre-validation list's line the screening found for a pre-validated caller (from 1):
    // validation marks it used right before it raises the record.
    std::size_t pre_validation_line = 0;
    bool hang_up_on_exit = false;
    std::string entered_password;  // at most 16 characters
    std::int16_t strikes = 0;
    bool password_ok = false;

    // ---- The timers, in the seconds of now_seconds ----
    std::int32_t last_activity = 0;
    std::int32_t door_start_time = 0;
    std::uint16_t inactivity_limit = 60;
    bool expiring = false;  // the time-out message is on its way: no second one

    // ---- The console ----
    std::uint8_t page_line_count = 1;  // send_newline calls since the last page pause
    // While set, send_newline never pauses: the door is on its way out, or is telling the
    // caller that the time is up, and must not wait for a key again.
    bool page_pause_off = false;

    // ---- The logs ----
    bool error_log_used = false;  // the "Halted" line of this run has been written
    // The file that an end about one of the door's files (a reason the door's file table
    // gives) is about: its DOS path, the DOS or I/O error met on it, and why, for the error
    // log's line after the reason's own.
    FileEnd file_end;

    // ---- The callback ----
    // The dialer's current attempt, shown on the dial status rows. Wider than the 8 bits of
    // the attempts setting, so that the attempt after a 255th is 256 and ends dialing.
    std::uint16_t dial_attempt = 1;
};

inline Run run;

// How many fresh runs the process has had since it started: a PartState is fresh again when
// this has moved on since its value was last used.
inline std::uint64_t fresh_runs = 0;

// A fresh run: every value as it is before the door starts, the Parts' own state too.
inline void reset() {
    run = Run{};
    ++fresh_runs;
}

// A Part's working state for one run, kept as a process-wide value of that Part (not a fact
// of the caller's, so not in Run): a T as it is default-made at the start of every run.
template <typename T>
class PartState {
public:
    T& operator*() { return fresh(); }
    T* operator->() { return &fresh(); }

private:
    T& fresh() {
        if (run_ != fresh_runs) {
            value_ = T{};
            run_ = fresh_runs;
        }
        return value_;
    }
    T value_{};
    std::uint64_t run_ = 0;
};

// Assigning to a string of at most n characters keeps its first n.
inline std::string cut(std::string_view text, std::size_t n) {
    return std::string(text.substr(0, n));
}

}  // namespace session
