// The dial screen: the fixed 80x25 image the sysop sees while the door calls the caller
// back, with its title box, the Current Activity and Modem Feedback boxes, the key legend
// and the banner row.
#pragma once

#include <array>
#include <cstdint>

namespace callback {

inline constexpr std::size_t kDialScreenBytes = 4000;

// The image: character and attribute byte of each cell, row after row from the top left.
const std::array<std::uint8_t, kDialScreenBytes>& dial_screen();

// The two texts of the image that are Quorix's own: the title's 22-character subtitle and
// the banner of row 25.
inline constexpr char kDialSubtitle[] = "Callback Phone Checker";
inline constexpr char kDialBanner[] = "Quorix - callback verification for KIV bulletin boards";

// Where the dialer writes: the inner rows of the two boxes, from column 8.
inline constexpr int kActivityRow = 8;
inline constexpr int kFeedbackRow = 13;
inline constexpr int kBoxTextColumn = 8;

}  // namespace callback
