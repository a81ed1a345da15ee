// The record readers: the field readers of records/field_encoding.h at any offset and
// width on a span of any size, and every record type's accessors on bytes of the record's
// size. Input: a selector byte, a 16-bit offset, a 16-bit width, then the bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "fuzz/fuzz_support.h"
#include "records/config_record.h"
#include "records/field_encoding.h"
#include "records/message_board_record.h"
#include "records/node_status_record.h"
#include "records/short_notice_record.h"
#include "records/stored_message_header.h"
#include "records/user_record.h"
#include "records/validation_key_record.h"

namespace {

using records::Bytes;

bool fits(std::size_t size, std::size_t offset, std::size_t length) {
    return offset <= size && length <= size - offset;
}

// Calls the reader; true when it threw out_of_range (a field past the end of the bytes).
template <typename Read>
bool throws_out_of_range(Read read) {
    try {
        read();
    } catch (const std::out_of_range&) {
        return true;
    }
    return false;
}

void field_readers(Bytes bytes, std::size_t offset, std::size_t width) {
    const std::size_t size = bytes.size();
    std::string text;
    const bool string_failed =
        throws_out_of_range([&] { text = records::read_string(bytes, offset, width); });
    fuzz::check(string_failed == !fits(size, offset, 1), "a string needs its length byte");
    if (!string_failed) {
        const std::size_t room = std::min(width, size - offset - 1);
        const std::size_t length = std::min<std::size_t>(bytes[offset], room);
        fuzz::check(text.size() == length,
                    "a string's length is its length byte, held to its room");
        fuzz::check(
            std::equal(text.begin(), text.end(), bytes.begin() + offset + 1,
                       [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; }),
            "a string's characters follow its length byte");
    }
    const bool text_failed =
        throws_out_of_range([&] { text = records::read_text(bytes, offset, width); });
    fuzz::check(text_failed == !fits(size, offset, width), "a text field lies inside the bytes");
    if (!text_failed) fuzz::check(text.size() == width, "a text field is all of its width");

    std::uint32_t number = 0;
    fuzz::check(throws_out_of_range([&] { number = records::read_u8(bytes, offset); }) ==
                    !fits(size, offset, 1),
                "a byte lies inside the bytes");
    const bool word_failed =
        throws_out_of_range([&] { number = records::read_u16(bytes, offset); });
    fuzz::check(word_failed == !fits(size, offset, 2), "a word lies inside the bytes");
    if (!word_failed) {
        fuzz::check(
            number == (std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8),
            "a word is little-endian");
        fuzz::check(static_cast<std::uint16_t>(records::read_s16(bytes, offset)) == number,
                    "a signed word has the same bits");
    }

    double value = 0;
    const bool real_failed =
        throws_out_of_range([&] { value = records::read_real48(bytes, offset); });
    fuzz::check(real_failed == !fits(size, offset, 6), "a real lies inside the bytes");
    if (!real_failed) {
        fuzz::check(std::isfinite(value), "every real is a finite number");
        records::Real48 real;
        std::copy_n(bytes.begin() + offset, 6, real.begin());
        const records::Real48 again = records::real48_from(value);
        if (real[0] != 0)
            fuzz::check(again == real, "a real read and written again keeps its bytes");
        else
            fuzz::check(value == 0.0, "exponent 0 is the value 0");
        const std::int32_t shown = records::truncate_toward_zero(value);
        fuzz::check(std::fabs(static_cast<double>(shown)) <= std::fabs(value) ||
                        std::fabs(value) >= 2147483647.0,
                    "a shown real is truncated toward zero");
    }

    records::LetterSet letters;
    const bool letters_failed =
        throws_out_of_range([&] { letters = records::read_letter_set(bytes, offset); });
    fuzz::check(letters_failed == !fits(size, offset, 4), "a letter set lies inside the bytes");
    if (!letters_failed) {
        const std::string members = letters.letters();
        fuzz::check(std::all_of(members.begin(), members.end(),
                                [](char c) { return c >= 'A' && c <= 'Z'; }),
                    "a letter set holds letters A to Z only");
        fuzz::check(records::LetterSet::of(members).bits == (letters.bits & 0x07FFFFFEu),
                    "a letter set's members are its letter bits");
    }
    records::Set24 set;
    const bool set_failed = throws_out_of_range([&] { set = records::read_set24(bytes, offset); });
    fuzz::check(set_failed == !fits(size, offset, 3), "a set of 0 to 23 lies inside the bytes");
    if (!set_failed) {
        fuzz::check(set.bits < (1u << 24), "a set of 0 to 23 has 24 bits");
        for (int k = -1; k <= 24; ++k)
            fuzz::check(set.contains(k) == (k >= 0 && k <= 23 && (set.bits >> k & 1)),
                        "set members");
    }
}

// Each string field read, written back and read again gives the same text.
template <typename Record>
void string_round_trip(Record record, records::StringField field) {
    const std::string text = record.string_at(field);
    fuzz::check(text.size() <= field.width, "a string field holds at most its width");
    record.set_string_at(field, text);
    fuzz::check(record.string_at(field) == text, "a string field written back reads the same");
}

template <typename Record>
Record record_from(Bytes bytes) {
    Record r;
    std::copy_n(bytes.begin(), std::min(bytes.size(), Record::kSize), r.bytes.begin());
    return r;
}

void record_accessors(Bytes bytes) {
    using namespace records;
    {
        const auto c = record_from<ConfigRecord>(bytes);
        for (const StringField f :
             {ConfigRecord::kBbsPath, ConfigRecord::kModemInit, ConfigRecord::kPreDial,
              ConfigRecord::kOpeningScreen, ConfigRecord::kApprovedScreen,
              ConfigRecord::kValidatedScreen, ConfigRecord::kAlreadyScreen,
              ConfigRecord::kNotLocalScreen, ConfigRecord::kPreRulesScreen,
              ConfigRecord::kRulesFile, ConfigRecord::kLogFile, ConfigRecord::kTrashcanFile})
            string_round_trip(c, f);
        ConfigRecord d = c;
        d.set_validation_key(c.validation_key());
        d.set_dial_attempts(c.dial_attempts());
        d.set_phone_vals(c.phone_vals());
        d.set_timeout_minutes(c.timeout_minutes());
        d.set_transfer_program(c.transfer_program());
        d.set_hangup_type(c.hangup_type());
        d.set_user_aborts(c.user_aborts());
        d.set_log_level(c.log_level());
        fuzz::check(d.bytes == c.bytes, "config values written back leave the bytes as they were");
        fuzz::check(c.hangup_type_has(Hangup::never) == ((c.hangup_type() & 2) != 0),
                    "hang-up set");
        fuzz::check(
            c.transfer_program_has(TransferProgram::dsz) == ((c.transfer_program() & 2) != 0),
            "transfer program set");
        (void)c.add_sysop_comment(), (void)c.send_beeps(), (void)c.allow_fon_change();
        (void)c.rules_downloadable(), (void)c.allow_ld_calls(), (void)c.add_voice_to_trash();
    }
    {
        const auto u = record_from<UserRecord>(bytes);
        for (const StringField f :
             {UserRecord::kShownText0, UserRecord::kRealName, UserRecord::kShownText74,
              UserRecord::kShownText105, UserRecord::kLocation, UserRecord::kSysopComment,
              UserRecord::kPassword, UserRecord::kVoicePhone, UserRecord::kShownText232,
              UserRecord::kDataPhone})
            string_round_trip(u, f);
        UserRecord d = u;
        d.set_minutes_used(u.minutes_used());
        d.set_key_value_1(u.key_value_1());
        d.set_key_value_2(u.key_value_2());
        d.set_key_value_3(u.key_value_3());
        d.set_security_level(u.security_level());
        d.set_download_security_level(u.download_security_level());
        d.set_flags(u.flags());
        d.set_option_bits(u.option_bits());
        fuzz::check(d.bytes == u.bytes, "user values written back leave the bytes as they were");
        (void)u.number(), (void)u.real48_at(UserRecord::kShownReal446);
    }
    {
        const auto s = record_from<NodeStatusRecord>(bytes);
        for (const StringField f :
             {NodeStatusRecord::kShownText0, NodeStatusRecord::kShownText260,
              NodeStatusRecord::kShownText341, NodeStatusRecord::kShownText363,
              NodeStatusRecord::kSecondDataDir, NodeStatusRecord::kFirstDataDir,
              NodeStatusRecord::kBbsName, NodeStatusRecord::kSysopName,
              NodeStatusRecord::kShownText987, NodeStatusRecord::kReturnLabel})
            string_round_trip(s, f);
        (void)s.real48_at(NodeStatusRecord::kShownReal3551),
            (void)s.u16_at(NodeStatusRecord::kShownWord3607);
    }
    {
        const auto v = record_from<ValidationKeyRecord>(bytes);
        (void)v.key_char(), (void)v.security_level(), (void)v.download_security_level();
        (void)v.key_value_1(), (void)v.key_value_2(), (void)v.key_value_3();
        fuzz::check(v.flags().letters().size() <= 26, "a key's flags are letters");
        fuzz::check(v.option_bits().bits < (1u << 24), "a key's option bits are 24");
    }
    {
        const auto m = record_from<MessageBoardRecord>(bytes);
        string_round_trip(m, MessageBoardRecord::kBoardDirectory);
        fuzz::check(m.is_email_board() == (m.board_marker_a() == 1 && m.board_marker_b() == 1),
                    "e-mail board");
    }
    {
        auto n = record_from<ShortNoticeRecord>(bytes);
        string_round_trip(n, ShortNoticeRecord::kNoticeText);
        const std::int16_t user = n.notice_user();
        const auto before = n.bytes;
        n.set_notice_user(user);
        fuzz::check(n.bytes == before, "a notice's user written back leaves the bytes");
    }
    {
        auto h = record_from<StoredMessageHeader>(bytes);
        fuzz::check(h.from_name().size() == 36 && h.to_name().size() == 36 &&
                        h.subject().size() == 72 && h.date_time().size() == 20,
                    "a message header's texts are their full widths");
        const auto before = h.bytes;
        h.set_from_name(h.from_name());
        h.set_subject(h.subject());
        h.set_times_read(h.times_read());
        h.set_reply_to(h.reply_to());
        h.set_attribute(h.attribute());
        h.set_next_reply(h.next_reply());
        fuzz::check(h.bytes == before, "header fields written back leave the bytes");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t selector = in.byte();
    // Offsets and widths mostly near the bytes, sometimes anywhere.
    std::size_t offset = in.word();
    std::size_t width = in.word();
    if (selector & 1) offset &= 0x3F;
    if (selector & 2) width &= 0x3F;
    const std::string rest = in.rest();
    const Bytes bytes(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());
    field_readers(bytes, offset, width);
    record_accessors(bytes);
    return 0;
}
