// StoredMessageHeader: the fixed 190-byte header at the start of every N.MSG file of the
// e-mail board. Its text fields have no length byte: the text, cut to the field's width and
// padded with blanks. Its words are little-endian and unsigned.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "records/fixed_record.h"

namespace records {

class StoredMessageHeader : public FixedRecord<190> {
public:
    static constexpr std::size_t kFromName = 0, kFromNameWidth = 36;
    static constexpr std::size_t kToName = 36, kToNameWidth = 36;
    static constexpr std::size_t kSubject = 72, kSubjectWidth = 72;
    static constexpr std::size_t kDateTime = 144, kDateTimeWidth = 20;
    static constexpr std::size_t kTimesRead = 164;
    static constexpr std::size_t kDestNode = 166;
    static constexpr std::size_t kOrigNode = 168;
    static constexpr std::size_t kCost = 170;
    static constexpr std::size_t kOrigNet = 172;
    static constexpr std::size_t kDestNet = 174;
    static constexpr std::size_t kDestZone = 176;
    static constexpr std::size_t kOrigZone = 178;
    static constexpr std::size_t kDestPoint = 180;
    static constexpr std::size_t kOrigPoint = 182;
    static constexpr std::size_t kReplyTo = 184;
    static constexpr std::size_t kAttribute = 186;
    static constexpr std::size_t kNextReply = 188;

    // The text fields as stored, blanks included.
    std::string from_name() const { return text_at(kFromName, kFromNameWidth); }
    void set_from_name(std::string_view v) { set_text_at(kFromName, kFromNameWidth, v); }
    std::string to_name() const { return text_at(kToName, kToNameWidth); }
    void set_to_name(std::string_view v) { set_text_at(kToName, kToNameWidth, v); }
    std::string subject() const { return text_at(kSubject, kSubjectWidth); }
    void set_subject(std::string_view v) { set_text_at(kSubject, kSubjectWidth, v); }
    std::string date_time() const { return text_at(kDateTime, kDateTimeWidth); }
    void set_date_time(std::string_view v) { set_text_at(kDateTime, kDateTimeWidth, v); }

    std::uint16_t times_read() const { return u16_at(kTimesRead); }
    void set_times_read(std::uint16_t v) { set_u16_at(kTimesRead, v); }
    std::uint16_t dest_node() const { return u16_at(kDestNode); }
    void set_dest_node(std::uint16_t v) { set_u16_at(kDestNode, v); }
    std::uint16_t orig_node() const { return u16_at(kOrigNode); }
    void set_orig_node(std::uint16_t v) { set_u16_at(kOrigNode, v); }
    std::uint16_t cost() const { return u16_at(kCost); }
    void set_cost(std::uint16_t v) { set_u16_at(kCost, v); }
    std::uint16_t orig_net() const { return u16_at(kOrigNet); }
    void set_orig_net(std::uint16_t v) { set_u16_at(kOrigNet, v); }
    std::uint16_t dest_net() const { return u16_at(kDestNet); }
    void set_dest_net(std::uint16_t v) { set_u16_at(kDestNet, v); }
    std::uint16_t dest_zone() const { return u16_at(kDestZone); }
    void set_dest_zone(std::uint16_t v) { set_u16_at(kDestZone, v); }
    std::uint16_t orig_zone() const { return u16_at(kOrigZone); }
    void set_orig_zone(std::uint16_t v) { set_u16_at(kOrigZone, v); }
    std::uint16_t dest_point() const { return u16_at(kDestPoint); }
    void set_dest_point(std::uint16_t v) { set_u16_at(kDestPoint, v); }
    std::uint16_t orig_point() const { return u16_at(kOrigPoint); }
    void set_orig_point(std::uint16_t v) { set_u16_at(kOrigPoint, v); }
    std::uint16_t reply_to() const { return u16_at(kReplyTo); }
    void set_reply_to(std::uint16_t v) { set_u16_at(kReplyTo, v); }
    std::uint16_t attribute() const { return u16_at(kAttribute); }
    void set_attribute(std::uint16_t v) { set_u16_at(kAttribute, v); }
    std::uint16_t next_reply() const { return u16_at(kNextReply); }
    void set_next_reply(std::uint16_t v) { set_u16_at(kNextReply, v); }
};

}  // namespace records
