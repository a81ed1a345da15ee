#include "pc/scheduler/device_service.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cstddef>

#include "pc/devices/devices.h"
#include "pc/signals/signals.h"

namespace pc::scheduler {

namespace {

Micros g_last_fd_poll = -1'000'000;
bool g_in_service = false;

// Marks a round of service for its lifetime.
class ServiceRound {
public:
    ServiceRound() { g_in_service = true; }
    ~ServiceRound() { g_in_service = false; }
    ServiceRound(const ServiceRound&) = delete;
    ServiceRound& operator=(const ServiceRound&) = delete;
};

}  // namespace

bool in_service() { return g_in_service; }

void service_due(Micros now) {
    const ServiceRound round;
    const std::vector<Device*>& list = devices::attached();
    for (std::size_t i = 0; i < list.size(); ++i) {
        Device* d = list[i];
        if (d->next_due() <= now) d->service(now, false);
    }
}

void poll_devices(Micros timeout_us) {
    const ServiceRound round;
    constexpr nfds_t kMost = 24;
    pollfd fds[kMost];
    Device* owners[kMost];
    bool helper[kMost];  // the descriptor is the owner's helper_fd
    nfds_t n = 0;
    if (signals::wake_fd() >= 0) {
        fds[n] = {signals::wake_fd(), POLLIN, 0};
        helper[n] = false;
        owners[n++] = nullptr;
    }
    for (Device* d : devices::attached()) {
        const int fd = d->wait_fd();
        if (fd >= 0 && n < kMost) {
            fds[n] = {fd, d->wait_events(), 0};
            helper[n] = false;
            owners[n++] = d;
        }
        const int helper_fd = d->helper_fd();
        if (helper_fd >= 0 && n < kMost) {
            fds[n] = {helper_fd, POLLIN, 0};
            helper[n] = true;
            owners[n++] = d;
        }
    }
    timespec ts{};
    if (timeout_us > 0) {
        ts.tv_sec = timeout_us / 1'000'000;
        ts.tv_nsec = (timeout_us % 1'000'000) * 1000;
    }
    const int ready = ppoll(fds, n, &ts, nullptr);
    g_last_fd_poll = clock::real_time_us();
    if (ready <= 0) return;
    const Micros now = now_us();
    for (nfds_t i = 0; i < n; ++i) {
        if (fds[i].revents == 0) continue;
        if (owners[i] == nullptr) {
            signals::drain_wake_fd();
            continue;
        }
        // The device list may change while servicing; make sure it is still attached.
        if (!devices::is_attached(owners[i])) continue;
        if (helper[i])
            owners[i]->helper_ready(now);
        else
            owners[i]->service(now, true);
    }
}

Micros last_poll() { return g_last_fd_poll; }

void service_every_device(Micros now) {
    const ServiceRound round;
    const std::vector<Device*>& list = devices::attached();
    for (std::size_t i = 0; i < list.size(); ++i) list[i]->service(now, false);
}

Micros next_due_before(Micros until) {
    Micros next = until;
    for (const Device* d : devices::attached()) next = std::min(next, d->next_due());
    return next;
}

}  // namespace pc::scheduler
