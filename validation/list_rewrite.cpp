#include "validation/list_rewrite.h"

#include "pc/dos/dos.h"
#include "pc/dos/files.h"

namespace validation {

using pc::dos::kOk;

int rewrite_list(const std::string& list, const std::string& work_file, std::int64_t at,
                 std::string_view insert, std::int64_t skip) {
    pc::dos::RecordFile from(1);
    from.assign(list);
    if (const int r = from.reset(pc::dos::kOpenRead); r != kOk) return r;
    pc::dos::erase_file(work_file);
    pc::dos::RecordFile work(1);
    work.assign(work_file);
    int r = work.create_new();
    const bool made = r == kOk;
    if (r == kOk) r = pc::dos::copy_bytes(from, work, at);
    if (r == kOk && !insert.empty()) r = work.write_records(insert.data(), insert.size());
    if (r == kOk && skip > 0) r = from.seek(static_cast<std::int32_t>(at + skip));
    if (r == kOk) r = pc::dos::copy_bytes(from, work, pc::dos::kToTheEnd);
    from.close();
    if (work.is_open()) {
        const int closed = work.close();
        if (r == kOk) r = closed;
    }
    if (r == kOk) r = pc::dos::replace_file(work_file, list);
    // Removed only when this run made it, so the failure stays the one last noted.
    if (r != kOk && made) pc::dos::erase_file(work_file);
    return r;
}

}  // namespace validation
