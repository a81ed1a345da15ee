// COM2 as the door's start-up leaves it for the benchmarks that run a door's routines on a
// machine of their own: the driver installed, the rate set, 8 data bits without parity.
#pragma once

#include "serial/com_driver.h"

namespace bench {

// False when COM2 has no UART to install the driver on.
inline bool install_com2(unsigned rate) {
    serial::InstallResult result{};
    serial::com_install(2, result);
    if (result != serial::InstallResult::installed) return false;
    serial::com_set_baud(rate);
    serial::com_set_format(serial::FrameKind::data8_no_parity, 1);
    return true;
}

}  // namespace bench
