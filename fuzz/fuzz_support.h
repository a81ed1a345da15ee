// What the fuzz targets share: a reader that takes the fuzzer's bytes apart into the
// values a target needs, a property check that stops the fuzzer with a message, and the
// power-up of the virtual PC with the fuzzer's own crash handlers kept.
#pragma once

#include <signal.h>
#include <stdlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "pc/machine/machine.h"
#include "pc/settings/settings.h"

namespace fuzz {

// The fuzzer's input, taken from the front: single bytes, 16-bit words, counted texts and
// texts up to a separator. Past the end every read gives zeros or empty texts.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t left() const { return size_ - pos_; }
    bool empty() const { return pos_ >= size_; }

    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint16_t word() {
        const std::uint16_t low = byte();
        return static_cast<std::uint16_t>(low | byte() << 8);
    }
    // At most n bytes.
    std::string text(std::size_t n) {
        const std::size_t take = n < left() ? n : left();
        std::string out(reinterpret_cast<const char*>(data_ + pos_), take);
        pos_ += take;
        return out;
    }
    // A text whose length is the next byte (cut at the end of the input).
    std::string counted_text() { return text(byte()); }
    // The bytes up to the separator (which is taken and not returned), or all that is left.
    std::string text_until(char separator) {
        std::string out;
        while (pos_ < size_) {
            const char c = static_cast<char>(data_[pos_++]);
            if (c == separator) break;
            out += c;
        }
        return out;
    }
    std::string rest() { return text(left()); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// A property that must hold: a broken one prints what broke and aborts, which the fuzzer
// reports as a crash with the input saved.
inline void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz property broken: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

// Runs a power-up of the machine (pc::boot, or a rig that calls it). The machine puts its
// own handlers on the ending and crash signals (the sysop's terminal must come back); under
// the fuzzer those would hide a crash from it, so the fuzzer's handlers are put back
// afterwards.
template <typename PowerUp>
void keep_fuzzer_signals(PowerUp power_up) {
    constexpr std::array<int, 8> kSignals = {SIGINT,  SIGTERM, SIGHUP, SIGABRT,
                                             SIGSEGV, SIGBUS,  SIGFPE, SIGILL};
    std::array<struct sigaction, kSignals.size()> saved{};
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], nullptr, &saved[i]);
    power_up();
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &saved[i], nullptr);
}

inline void boot(const pc::Settings& settings) {
    keep_fuzzer_signals([&settings] { pc::boot(settings); });
}

// A headless machine on the virtual clock with no drive mapped beyond the default.
inline pc::Settings virtual_settings() {
    pc::Settings s;
    s.virtual_clock = true;
    s.console = pc::ConsoleKind::headless;
    return s;
}

// A fresh host directory for the whole fuzzing process, removed when the process ends
// normally (a crash leaves it behind with the state that crashed).
class ScratchDir {
public:
    ScratchDir() {
        std::error_code ec;
        std::string pattern =
            (std::filesystem::temp_directory_path(ec) / "quorix-fuzz-XXXXXX").string();
        check(mkdtemp(pattern.data()) != nullptr, "a scratch directory can be made");
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace fuzz
