// The BIOS keyboard: key codes of typed characters, the keyboard buffer, the wait for a key.
#include <gtest/gtest.h>

#include <algorithm>

#include "pc/bios/bios.h"
#include "pc/clock/clock.h"
#include "pc/devices/devices.h"
#include "pc/machine/machine.h"
#include "pc/scheduler/scheduler.h"
#include "pc/settings/settings.h"
#include "pc/video/video.h"

namespace {

using namespace pc::bios;

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override {
        pc::Settings settings;
        settings.virtual_clock = true;
        pc::boot(settings);
    }
};

TEST(KeyCodeForChar, GivesScanCodeAndCharacterOfTheUsKeyboard) {
    struct Case {
        std::uint8_t ch;
        std::uint16_t code;
    };
    const Case cases[] = {
        {'a', 0x1E61},         {'A', 0x1E41},   {'z', 0x2C7A},     {'m', 0x326D},
        {'1', 0x0231},         {'0', 0x0B30},   {'!', 0x0221},     {'@', 0x0340},
        {' ', 0x3920},         {'/', 0x352F},   {'?', 0x353F},     {'~', 0x297E},
        {'\\', 0x2B5C},        {'=', 0x0D3D},   {'\r', kKeyEnter}, {0x1B, kKeyEscape},
        {0x08, kKeyBackspace}, {0x09, kKeyTab}, {0x01, 0x1E01},  // Ctrl-A
        {0x1A, 0x2C1A},                                          // Ctrl-Z
        {0x0A, 0x240A},                                          // Ctrl-J
        {0x1C, 0x2B1C},                                          // Ctrl-\.
        {0x00, 0x0300},                                          // Ctrl-@
        {0x7F, 0x0E7F},                                          // Ctrl-BS
        {0x82, 0x0082},                                          // é
    };
    for (const Case& c : cases) {
        EXPECT_EQ(key_code_for_char(c.ch), c.code) << "character " << int{c.ch};
    }
}

TEST(KeyCodeForChar, LettersShareTheirKeyInBothCasesAndWithCtrl) {
    for (char upper = 'A'; upper <= 'Z'; ++upper) {
        const std::uint16_t scan = key_code_for_char(upper) >> 8;
        EXPECT_EQ(key_code_for_char(upper + 0x20) >> 8, scan) << upper;
        if (upper != 'H' && upper != 'I' && upper != 'M') {  // Backspace, Tab, Enter
            EXPECT_EQ(key_code_for_char(upper - 0x40), (scan << 8) | (upper - 0x40)) << upper;
        }
    }
}

TEST_F(Keyboard, KeysComeOutInTheOrderTheyWentIn) {
    EXPECT_FALSE(key_available());
    EXPECT_EQ(peek_key(), 0);
    push_key(kKeyF1);
    push_key(0x1E61);
    EXPECT_TRUE(key_available());
    EXPECT_EQ(peek_key(), kKeyF1);
    EXPECT_EQ(peek_key(), kKeyF1);  // peeking leaves it there
    EXPECT_EQ(read_key(), kKeyF1);
    EXPECT_EQ(read_key(), 0x1E61);
    EXPECT_FALSE(key_available());
}

// Keys pushed faster than the program reads them (a paste from the terminal): the program
// sees the 15-key buffer, the rest wait outside it and come in order; only keys past the
// waiting bound are lost, each with a beep.
TEST_F(Keyboard, KeysPastAFullBufferWaitOutsideItAndNoneIsLostUpToTheBound) {
    struct Case {
        int pushed;
        int kept;
    };
    const Case cases[] = {
        {kKeyBufferSize, kKeyBufferSize},
        {kKeyBufferSize + 1, kKeyBufferSize + 1},
        {60, 60},
        {kKeyBufferSize + kHeldKeysMax, kKeyBufferSize + kHeldKeysMax},
        {kKeyBufferSize + kHeldKeysMax + 3, kKeyBufferSize + kHeldKeysMax},
    };
    for (const Case& c : cases) {
        clear_keys();
        const unsigned bells = pc::video::bell_count();
        for (int i = 0; i < c.pushed; ++i) push_key(static_cast<std::uint16_t>(i));
        EXPECT_EQ(held_keys(), c.kept - std::min(c.kept, kKeyBufferSize)) << c.pushed;
        EXPECT_EQ(pc::video::bell_count() - bells, static_cast<unsigned>(c.pushed - c.kept))
            << c.pushed;
        for (int i = 0; i < c.kept; ++i) {
            ASSERT_TRUE(key_available()) << c.pushed << " pushed, key " << i;
            ASSERT_EQ(read_key(), i) << c.pushed << " pushed";
        }
        EXPECT_FALSE(key_available()) << c.pushed;
        EXPECT_EQ(held_keys(), 0);
    }
}

TEST_F(Keyboard, KeysPushedWhileOthersWaitKeepTheirOrderAcrossTheRingsEnd) {
    std::uint16_t next_pushed = 1;
    std::uint16_t next_read = 1;
    for (int round = 0; round < 10; ++round) {
        for (int i = 0; i < 20; ++i) push_key(next_pushed++);
        for (int i = 0; i < 7; ++i) ASSERT_EQ(read_key(), next_read++);
    }
    while (key_available()) ASSERT_EQ(read_key(), next_read++);
    EXPECT_EQ(next_read, next_pushed);
}

TEST_F(Keyboard, ClearKeysFlushesTheBufferAndTheKeysWaitingOutsideIt) {
    for (int i = 0; i < 40; ++i) push_key(kKeyEnter);
    clear_keys();
    EXPECT_FALSE(key_available());
    EXPECT_EQ(held_keys(), 0);
    push_key(kKeyEscape);  // the buffer takes keys again from its start
    EXPECT_EQ(read_key(), kKeyEscape);
    EXPECT_FALSE(key_available());
}

TEST_F(Keyboard, PushingAKeyWakesIdleWaits) {
    const std::uint64_t before = pc::event_count();
    push_key(kKeyEnter);
    EXPECT_GT(pc::event_count(), before);
}

// A key that arrives from a device after three seconds. The machine asks the device for
// its deadline on every pass of its wait loop, so the asks count the wake-ups.
class LateKey : public pc::Device {
public:
    pc::Micros next_due() const override {
        ++asks_;
        return pushed_ ? pc::kNever : 3'000'000;
    }
    void service(pc::Micros now, bool) override {
        if (!pushed_ && now >= 3'000'000) {
            push_key(kKeyF10);
            pushed_ = true;
        }
    }
    mutable int asks_ = 0;
    bool pushed_ = false;
};

TEST_F(Keyboard, ReadKeyWaitsForAKeyWithoutBusyWaiting) {
    LateKey device;
    pc::attach_device(&device);
    EXPECT_EQ(read_key(), kKeyF10);
    pc::detach_device(&device);
    EXPECT_EQ(pc::now_us(), 3'000'000);
    // Idle waits wake about once a second; a millisecond loop would ask thousands of times.
    EXPECT_LT(device.asks_, 50);
}

}  // namespace
