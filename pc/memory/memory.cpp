#include "pc/memory/memory.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc/messages/console_messages.h"

namespace pc {

namespace {

std::uint8_t g_bios_data[0x100];
std::uint8_t g_mono[kVideoBytes];
std::uint8_t g_color[kVideoBytes];

}  // namespace

std::uint8_t* far_ptr(std::uint16_t segment, std::uint16_t offset) {
    const std::uint32_t linear = (static_cast<std::uint32_t>(segment) << 4) + offset;
    if (linear >= 0x400 && linear < 0x500) return &g_bios_data[linear - 0x400];
    if (linear >= 0xB0000 && linear < 0xB8000) return &g_mono[linear - 0xB0000];
    if (linear >= 0xB8000 && linear < 0xC0000) return &g_color[linear - 0xB8000];
    char where[16];
    std::snprintf(where, sizeof where, "%04X:%04X", segment, offset);
    program_message(std::string("access to unmapped memory ") + where);
    std::abort();
}

std::uint16_t text_segment() {
    return peek(kBiosDataSegment, kBdaVideoMode) == 7 ? kMonoSegment : kColorSegment;
}

}  // namespace pc
