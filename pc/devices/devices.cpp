#include "pc/devices/devices.h"

#include <poll.h>

#include <algorithm>

namespace pc {

namespace {

// Never destroyed: devices held in other files' statics detach themselves when those are
// destroyed at the process's exit, in an order no file can choose.
std::vector<Device*>& g_devices = *new std::vector<Device*>;

}  // namespace

short Device::wait_events() const { return POLLIN; }

void attach_device(Device* device) { g_devices.push_back(device); }

void detach_device(Device* device) {
    g_devices.erase(std::remove(g_devices.begin(), g_devices.end(), device), g_devices.end());
}

void machine_shutdown() {
    while (!g_devices.empty()) {
        Device* d = g_devices.back();
        g_devices.pop_back();
        d->shutdown();
    }
}

namespace devices {

const std::vector<Device*>& attached() { return g_devices; }

bool is_attached(const Device* device) {
    return std::find(g_devices.begin(), g_devices.end(), device) != g_devices.end();
}

}  // namespace devices

}  // namespace pc
