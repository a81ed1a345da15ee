// The door's run-wide values: set by the start-up sequence and the phases, read by every
// part of the door for the whole run. One caller, one run, one instance.
#pragma once

#include <cstdint>
#include <string>

#include "records/config_record.h"
#include "records/node_status_record.h"
#include "records/user_record.h"
#include "records/validation_key_record.h"

namespace door {

// From the command line.
inline std::uint32_t baud_rate = 9600;  // wider than 16 bits: a locked 115200 stays 115200
inline std::int16_t time_left_minutes = 0;
inline std::int16_t user_number = 0;
inline std::string user_number_parameter;  // the 3rd parameter as the host passed it
inline bool use_ansi = false;
inline std::int16_t com_port = 0;
inline bool local_mode = false;

inline std::uint8_t file_open_mode = 2;  // DOS open mode for the binary data files
inline std::string door_dir;             // the door's directory, at most 79 characters

// The phone number under test, and what the phases learn.
inline std::string dial_number;     // at most 18 characters
inline std::string entered_number;  // at most 18 characters
inline bool pre_validated = false;
inline bool hang_up_on_exit = false;
inline std::string entered_password;  // at most 16 characters

// The records the door keeps for the run.
inline records::ConfigRecord config;
inline records::NodeStatusRecord node_status;
inline records::UserRecord user;
inline std::uint8_t reference_security_level = 0;  // record 0's security level
inline records::ValidationKeyRecord validation_key;

// Assigning to a string of at most n characters keeps its first n.
inline std::string cut(std::string_view text, std::size_t n) {
    return std::string(text.substr(0, n));
}

}  // namespace door
