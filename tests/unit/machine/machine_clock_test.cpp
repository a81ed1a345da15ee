// The machine's clock: the virtual clock for tests, DOS date and time, and how the
// waits end.
#include <gtest/gtest.h>

#include "pc/clock/clock.h"
#include "pc/devices/devices.h"
#include "pc/dos/dos.h"
#include "pc/machine/machine.h"
#include "pc/scheduler/scheduler.h"
#include "pc/settings/settings.h"

namespace {

pc::Settings virtual_machine(pc::DateTime start) {
    pc::Settings s;
    s.virtual_clock = true;
    s.virtual_start = start;
    return s;
}

// A device that raises an event at a set machine time, as a UART does when a byte arrives.
class EventAt : public pc::Device {
public:
    explicit EventAt(pc::Micros when) : when_(when) {}
    pc::Micros next_due() const override { return fired_ ? pc::kNever : when_; }
    void service(pc::Micros now, bool) override {
        if (!fired_ && now >= when_) {
            fired_ = true;
            pc::note_event();
        }
    }

private:
    pc::Micros when_;
    bool fired_ = false;
};

TEST(MachineClock, VirtualDateAndTimeRunOnWithDelays) {
    pc::boot(virtual_machine({1992, 3, 7, 23, 59, 58, 0}));
    auto d = pc::dos::get_date();
    auto t = pc::dos::get_time();
    EXPECT_EQ((std::array{d.year, d.month, d.day, d.day_of_week}), (std::array{1992, 3, 7, 6}));
    EXPECT_EQ((std::array{t.hour, t.minute, t.second, t.hundredths}), (std::array{23, 59, 58, 0}));
    pc::delay_ms(2500);
    d = pc::dos::get_date();
    t = pc::dos::get_time();
    EXPECT_EQ((std::array{d.year, d.month, d.day, d.day_of_week}), (std::array{1992, 3, 8, 0}));
    EXPECT_EQ((std::array{t.hour, t.minute, t.second, t.hundredths}), (std::array{0, 0, 0, 50}));
    EXPECT_EQ(pc::now_us(), 2'500'000);

    pc::set_wall_time({2000, 1, 1, 12, 0, 0, 0});
    d = pc::dos::get_date();
    EXPECT_EQ((std::array{d.year, d.month, d.day}), (std::array{2000, 1, 1}));
    EXPECT_EQ(pc::now_us(), 2'500'000) << "setting the date does not move machine time";
}

TEST(MachineClock, IdleWaitsForTheNextSecondWhenNothingHappens) {
    pc::boot(virtual_machine({1992, 3, 7, 10, 0, 0, 0}));
    pc::delay_ms(300);
    pc::idle_ms(1);
    EXPECT_EQ(pc::now_us(), 1'000'000) << "woke at the DOS clock's next second";
    pc::idle_ms(1);
    EXPECT_EQ(pc::now_us(), 2'000'000);
}

TEST(MachineClock, IdleWakesAtADeviceEvent) {
    pc::boot(virtual_machine({1992, 3, 7, 10, 0, 0, 0}));
    EventAt device(250'000);
    pc::attach_device(&device);
    pc::idle_ms(1);
    EXPECT_EQ(pc::now_us(), 250'000);
    pc::detach_device(&device);
}

TEST(MachineClock, IdleReturnsAtOnceForAnEventSinceTheLastWait) {
    pc::boot(virtual_machine({1992, 3, 7, 10, 0, 0, 0}));
    pc::delay_ms(10);
    pc::note_event();  // as a port access that let a byte in would
    pc::idle_ms(1);
    EXPECT_EQ(pc::now_us(), 10'000);
    pc::idle_ms(1);
    EXPECT_EQ(pc::now_us(), 1'000'000);
}

TEST(MachineClock, DelayServicesDevicesAtTheirTime) {
    pc::boot(virtual_machine({1992, 3, 7, 10, 0, 0, 0}));
    EventAt device(1'500);
    pc::attach_device(&device);
    const auto before = pc::event_count();
    pc::delay_ms(1);
    EXPECT_EQ(pc::event_count(), before);
    pc::delay_ms(1);
    EXPECT_EQ(pc::event_count(), before + 1);
    EXPECT_EQ(pc::now_us(), 2'000) << "a delay runs to its end whatever happens meanwhile";
    pc::detach_device(&device);
}

}  // namespace
