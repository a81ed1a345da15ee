#include "pc/video/cell_writer.h"

#include "pc/memory/memory.h"

namespace pc::video {

namespace {

// Stores one byte when it lies in the visible page.
void store(std::uint16_t segment, std::uint32_t offset, std::uint8_t value) {
    if (offset < kPageBytes) poke(segment, static_cast<std::uint16_t>(offset), value);
}

}  // namespace

void put_cell(std::uint16_t segment, std::uint16_t offset, std::uint8_t ch, std::uint8_t attr) {
    store(segment, offset, ch);
    store(segment, std::uint32_t{offset} + 1, attr);
}

void put_text(std::uint16_t segment, std::uint16_t offset, std::string_view text,
              std::uint8_t attr) {
    std::uint32_t at = offset;
    for (const char c : text) {
        if (at >= kPageBytes) return;
        store(segment, at, static_cast<std::uint8_t>(c));
        store(segment, at + 1, attr);
        at += 2;
    }
}

void fill_cells(std::uint16_t segment, std::uint16_t offset, int count, std::uint8_t ch,
                std::uint8_t attr) {
    std::uint32_t at = offset;
    for (int i = 0; i < count && at < kPageBytes; ++i, at += 2) {
        store(segment, at, ch);
        store(segment, at + 1, attr);
    }
}

void put_image(std::uint16_t segment, std::uint16_t offset, std::span<const std::uint8_t> image) {
    std::uint32_t at = offset;
    for (const std::uint8_t b : image) {
        if (at >= kPageBytes) return;
        store(segment, at++, b);
    }
}

}  // namespace pc::video
