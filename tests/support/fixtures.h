// Fixtures several test areas share: the bytes of a fresh QRIX100.DAT written out by hand,
// length-prefixed strings as stored, and a free TCP port on loopback.
#pragma once

#include <string>

namespace testing_support {

// A length-prefixed string as stored: the length byte, written out by hand, then the text.
std::string lp(int length, const std::string& text);

// The 390 bytes of the QRIX100.DAT the editor creates, field by field from the record's
// table of defaults (not from the door's record code), every other byte 0.
std::string default_config_bytes();

// A TCP port on 127.0.0.1 that nothing listens on at the moment of the call.
int free_loopback_port();

// contrib/ser2net.yaml, the ser2net configuration the deployment page gives, served on
// 127.0.0.1:port for the serial device instead of 127.0.0.1:3001 and /dev/ttyS0. Throws
// when the file no longer holds those two.
std::string ser2net_config(int port, const std::string& device);

}  // namespace testing_support
