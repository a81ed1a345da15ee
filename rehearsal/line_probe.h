// quorix10 --test-line N: the caller's line tried before the first caller, on the machine,
// as the door takes it. COM port N is wired as the door wires it (the port's setting, its
// UUCP lock, the network serial port's RFC 2217 agreement), the driver installed at the
// door's rate and frame, and the modem asked what it is: AT, ATI and AT&V. Nothing is dialled,
// and the port goes back as it was found, DTR and RTS with it.
//
// One finding a line, as --check gives them (report.h): the wiring reached, the server's
// RFC 2217 and its signature, the modem lines as the port tells them, the modem's OK to AT
// at the port's rate, its identification, and its settings for the sysop to read, with what
// the door needs of them. The test refuses a port whose lock a live process holds (that
// program has the port: the test opens nothing) and sends nothing while the carrier is up
// (a caller may be on line, or the modem shows the carrier always).
#pragma once

#include <cstdint>

#include "rehearsal/com_check.h"

namespace rehearsal {

// How the line test ends: its exit codes.
inline constexpr int kLineAnswered = 0;   // the modem answered AT with OK
inline constexpr int kLineNoPort = 1;     // no port to test: the setting missing or unusable,
                                          // the device or the server out of reach, or no
                                          // RFC 2217 there
inline constexpr int kLineInUse = 2;      // a live process holds the port's lock
inline constexpr int kLineCarrierUp = 3;  // the carrier is up: nothing was sent
inline constexpr int kLineNoAnswer = 4;   // the modem did not answer AT with OK

// The rate the test talks to the modem at when none is given: the rate the UART starts
// at, as the BBS leaves it.
inline constexpr std::uint32_t kLineTestRate = 38400;

// Tests COM port 1 to 4 as the wiring gives it, at rate bit/s; gives the exit code. The
// machine runs with no port wired: the test wires its port itself, once it has said what the
// connection does.
int test_line(const ComWiring& wiring, int port, std::uint32_t rate);

}  // namespace rehearsal
