// The shared field encodings against bytes written out by hand: strings and their length
// byte, little-endian words, the 6-byte real, the two sets.
#include "records/field_encoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace records;
using ByteVector = std::vector<std::uint8_t>;

ByteVector bytes_of(const std::string& s) { return ByteVector(s.begin(), s.end()); }

TEST(StringField, ReadsByLengthByteAndNeverPastFieldOrRecord) {
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t offset, width;
        std::string want;
    } cases[] = {
        {"plain",
         std::string("\x03"
                     "ABCDE",
                     6),
         0, 5, "ABC"},
        {"empty",
         std::string("\x00"
                     "ABCDE",
                     6),
         0, 5, ""},
        {"full width",
         std::string("\x05"
                     "ABCDE",
                     6),
         0, 5, "ABCDE"},
        {"length byte past the width",
         std::string("\xC8"
                     "ABCDEXYZ",
                     9),
         0, 5, "ABCDE"},
        {"at an offset",
         std::string("zz\x02"
                     "HIJ",
                     6),
         2, 3, "HI"},
        {"width past the record end",
         std::string("\xFF"
                     "AB",
                     3),
         0, 255, "AB"},
        {"length byte at the last byte", std::string("AB\x09", 3), 2, 20, ""},
    };
    for (const Case& c : cases) {
        const ByteVector b = bytes_of(c.bytes);
        EXPECT_EQ(read_string(b, c.offset, c.width), c.want) << c.what;
    }
}

TEST(StringField, WritingKeepsBytesPastTheNewLength) {
    ByteVector b =
        bytes_of(std::string("\x05"
                             "ABCDE"
                             "!",
                             7));
    write_string(b, 0, 5, "xy");
    EXPECT_EQ(b, bytes_of(std::string("\x02"
                                      "xyCDE"
                                      "!",
                                      7)));

    write_string(b, 0, 5, "12345678");  // cut to the width, the next byte untouched
    EXPECT_EQ(b, bytes_of(std::string("\x05"
                                      "12345"
                                      "!",
                                      7)));

    write_string(b, 0, 5, "");
    EXPECT_EQ(b, bytes_of(std::string("\x00"
                                      "12345"
                                      "!",
                                      7)));
}

TEST(TextField, IsCutAndPaddedWithBlanks) {
    ByteVector b(8, 0xEE);
    write_text(b, 1, 5, "AB");
    EXPECT_EQ(b, (ByteVector{0xEE, 'A', 'B', ' ', ' ', ' ', 0xEE, 0xEE}));
    write_text(b, 1, 5, "ABCDEFG");
    EXPECT_EQ(b, (ByteVector{0xEE, 'A', 'B', 'C', 'D', 'E', 0xEE, 0xEE}));
    EXPECT_EQ(read_text(b, 1, 5), "ABCDE");
}

TEST(IntegerFields, AreLittleEndian) {
    ByteVector b{0x34, 0x12, 0xFF, 0xFF, 0x00, 0x80};
    EXPECT_EQ(read_u16(b, 0), 0x1234);
    EXPECT_EQ(read_u16(b, 2), 0xFFFF);
    EXPECT_EQ(read_s16(b, 2), -1);
    EXPECT_EQ(read_s16(b, 4), -32768);
    EXPECT_EQ(read_u8(b, 1), 0x12);

    write_u16(b, 1, 0xBEEF);
    write_s16(b, 3, -2);
    EXPECT_EQ(b, (ByteVector{0x34, 0xEF, 0xBE, 0xFE, 0xFF, 0x80}));
}

TEST(IntegerFields, OffsetsPastTheBytesAreRefused) {
    ByteVector b(4);
    EXPECT_THROW(read_u16(b, 3), std::out_of_range);
    EXPECT_THROW(write_u8(b, 4, 1), std::out_of_range);
    EXPECT_THROW(read_real48(b, 0), std::out_of_range);
    EXPECT_THROW(read_string(b, 4, 1), std::out_of_range);
}

// 6-byte reals written out by hand: exponent byte, then the fraction from its lowest byte,
// the sign in bit 7 of the last byte.
struct RealCase {
    Real48 bytes;
    double value;
};
const RealCase kReals[] = {
    {{0x81, 0, 0, 0, 0, 0x00}, 1.0},
    {{0x80, 0, 0, 0, 0, 0x00}, 0.5},
    {{0x82, 0, 0, 0, 0, 0xA0}, -2.5},
    {{0x87, 0, 0, 0, 0, 0x48}, 100.0},
    {{0x8B, 0, 0, 0, 0, 0x00}, 1024.0},
    {{0x81, 1, 0, 0, 0, 0x00}, 1.0 + std::ldexp(1.0, -39)},
    {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, (2.0 - std::ldexp(1.0, -39)) * std::ldexp(1.0, 126)},
    {{0x01, 0, 0, 0, 0, 0x00}, std::ldexp(1.0, -128)},
    {{0x00, 0, 0, 0, 0, 0x00}, 0.0},
};

TEST(Real48, DecodesHandWrittenBytes) {
    for (const RealCase& c : kReals) EXPECT_EQ(real48_value(c.bytes), c.value) << c.value;
    // An exponent byte of 0 is the value 0 whatever the other bytes hold.
    EXPECT_EQ(real48_value({0x00, 0x12, 0x34, 0x56, 0x78, 0x9A}), 0.0);
}

TEST(Real48, EncodesToTheSameBytes) {
    for (const RealCase& c : kReals) EXPECT_EQ(real48_from(c.value), c.bytes) << c.value;
}

TEST(Real48, OutOfRangeValuesAreHeldToTheLimits) {
    const Real48 largest{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
    const Real48 smallest_negative{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(real48_from(1e300), largest);
    EXPECT_EQ(real48_from(-1e300), smallest_negative);
    EXPECT_EQ(real48_from(1e-300), Real48{});
    EXPECT_EQ(real48_from(std::numeric_limits<double>::infinity()), largest);
    // A fraction that rounds up to 2 moves into the next exponent.
    EXPECT_EQ(real48_from(2.0 - std::ldexp(1.0, -45)), (Real48{0x82, 0, 0, 0, 0, 0}));
}

TEST(Real48, ShownTruncatedTowardZero) {
    struct Case {
        double value;
        std::int32_t shown;
    } cases[] = {
        {2.9, 2},
        {-2.9, -2},
        {0.99, 0},
        {1024.75, 1024},
        {-0.5, 0},
        {1e12, std::numeric_limits<std::int32_t>::max()},
        {-1e12, std::numeric_limits<std::int32_t>::min()},
    };
    for (const Case& c : cases) EXPECT_EQ(truncate_toward_zero(c.value), c.shown) << c.value;
}

TEST(LetterSet, LetterCIsBitCMod8OfByteCDiv8Minus8) {
    // A: bit 1 of byte 0; H: bit 0 of byte 1; Z: bit 2 of byte 3.
    const ByteVector b{0x02, 0x01, 0x00, 0x04};
    const LetterSet s = read_letter_set(b, 0);
    EXPECT_EQ(s.letters(), "AHZ");
    EXPECT_TRUE(s.contains('A'));
    EXPECT_FALSE(s.contains('a'));
    EXPECT_FALSE(s.contains('B'));

    ByteVector out(4);
    write_letter_set(out, 0, LetterSet::of("AHZ"));
    EXPECT_EQ(out, b);
}

TEST(LetterSet, BitsOutsideTheLettersSurviveChanges) {
    // Bit 0 of byte 0 and bit 7 of byte 3 stand for no letter.
    ByteVector b{0x01, 0x00, 0x00, 0x80};
    LetterSet s = read_letter_set(b, 0);
    EXPECT_EQ(s.letters(), "");
    s.add('C');
    s.add('1');  // not a letter: not added
    write_letter_set(b, 0, s);
    EXPECT_EQ(b, (ByteVector{0x09, 0x00, 0x00, 0x80}));
    s.remove('C');
    EXPECT_EQ(s.bits, 0x80000001u);
}

TEST(Set24, MemberKIsBitKMod8OfByteKDiv8) {
    const ByteVector b{0x01, 0x80, 0x80};  // 0, 15 and 23
    const Set24 s = read_set24(b, 0);
    EXPECT_TRUE(s.contains(0));
    EXPECT_TRUE(s.contains(15));
    EXPECT_TRUE(s.contains(23));
    EXPECT_FALSE(s.contains(14));
    EXPECT_FALSE(s.contains(24));

    Set24 t;
    t.add(0);
    t.add(15);
    t.add(23);
    t.add(24);  // outside the set: not added
    ByteVector out(3);
    write_set24(out, 0, t);
    EXPECT_EQ(out, b);
}

}  // namespace
