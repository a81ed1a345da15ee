// NodeStatusRecord: record 0 of the host's STATUS.DAT (6253 bytes), read once at start-up
// and never written. Only the fields below are read; all other bytes are the host's.
//
// The host gives most of these strings without a width; the door reads them by their length
// byte. A width here is the room up to the next field the door reads (at most 255), so a
// damaged length byte never reads another field's bytes as part of the string.
#pragma once

#include <string>

#include "records/fixed_record.h"

namespace records {

class NodeStatusRecord : public FixedRecord<6253> {
public:
    static constexpr StringField kShownText0{0, 255};
    static constexpr StringField kShownText260{260, 80};
    static constexpr StringField kShownText341{341, 21};
    static constexpr StringField kShownText363{363, 255};
    static constexpr StringField kSecondDataDir{762, 51};
    static constexpr StringField kFirstDataDir{814, 41};
    static constexpr std::size_t kShownByte856 = 856;
    static constexpr std::size_t kShownByte857 = 857;
    static constexpr StringField kBbsName{858, 48};
    static constexpr StringField kSysopName{909, 77};
    static constexpr StringField kShownText987{987, 16};
    static constexpr StringField kReturnLabel{1004, 255};
    static constexpr std::size_t kShownReal3551 = 3551;
    static constexpr std::size_t kShownReal3557 = 3557;
    static constexpr std::size_t kShownWord3585 = 3585;
    static constexpr std::size_t kShownWord3587 = 3587;
    static constexpr std::size_t kShownWord3589 = 3589;
    static constexpr std::size_t kShownWord3591 = 3591;
    static constexpr std::size_t kShownWord3593 = 3593;
    static constexpr std::size_t kShownWord3603 = 3603;
    static constexpr std::size_t kShownWord3607 = 3607;
    static constexpr std::size_t kShownByte3628 = 3628;

    // Directories of the host's other files; each ends with a backslash.
    std::string first_data_dir() const { return string_at(kFirstDataDir); }
    std::string second_data_dir() const { return string_at(kSecondDataDir); }
    std::string bbs_name() const { return string_at(kBbsName); }
    std::string sysop_name() const { return string_at(kSysopName); }
    std::string return_label() const { return string_at(kReturnLabel); }
};

}  // namespace records
