// ShortNoticeRecord: one 163-byte record of the host's SHORTMSG.DAT, a one-line notice for
// one user. The door only appends such records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "records/fixed_record.h"

namespace records {

class ShortNoticeRecord : public FixedRecord<163> {
public:
    static constexpr StringField kNoticeText{0, 160};
    static constexpr std::size_t kNoticeUser = 161;

    std::string notice_text() const { return string_at(kNoticeText); }
    void set_notice_text(std::string_view v) { set_string_at(kNoticeText, v); }
    std::int16_t notice_user() const { return s16_at(kNoticeUser); }
    void set_notice_user(std::int16_t v) { set_s16_at(kNoticeUser, v); }
};

}  // namespace records
