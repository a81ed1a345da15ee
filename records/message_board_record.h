// MessageBoardRecord: one 505-byte record of the host's board list MBOARDS.DAT. The door
// reads the two marker bytes that flag the e-mail board and the board's message directory.
#pragma once

#include <cstdint>
#include <string>

#include "records/fixed_record.h"

namespace records {

class MessageBoardRecord : public FixedRecord<505> {
public:
    static constexpr std::size_t kBoardMarkerA = 65;
    static constexpr std::size_t kBoardMarkerB = 66;
    static constexpr StringField kBoardDirectory{68, 255};

    std::uint8_t board_marker_a() const { return u8_at(kBoardMarkerA); }
    std::uint8_t board_marker_b() const { return u8_at(kBoardMarkerB); }
    // The e-mail board has both markers set to 1.
    bool is_email_board() const { return board_marker_a() == 1 && board_marker_b() == 1; }
    // The message directory as stored, a path prefix ending with a backslash.
    std::string board_directory() const { return string_at(kBoardDirectory); }
};

}  // namespace records
