#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "pc/dos/dos.h"
#include "pc/dos/drives.h"
#include "pc/dos/files.h"
#include "pc/signals/signals.h"

namespace pc::dos {

namespace {

constexpr int kSeekError = 25;

}  // namespace

RecordFile::~RecordFile() {
    if (fd_ >= 0) ::close(fd_);
}

void RecordFile::assign(std::string_view dos_name) { name_ = dos_name; }

int RecordFile::note(int io_result) const { return detail::note_failure(name_, io_result); }

int RecordFile::reset(std::uint8_t open_mode) {
    if (fd_ >= 0) close();
    int flags;
    switch (open_mode & 7) {
        case kOpenRead: flags = O_RDONLY; break;
        case kOpenWrite: flags = O_WRONLY; break;
        case kOpenReadWrite: flags = O_RDWR; break;
        default: return note(kInvalidAccessCode);
    }
    return note(detail::open_host(name_, flags, true, fd_, &host_path_));
}

int RecordFile::rewrite() {
    if (fd_ >= 0) close();
    return note(detail::open_host(name_, O_RDWR | O_CREAT | O_TRUNC, false, fd_, &host_path_));
}

int RecordFile::create_new() {
    if (fd_ >= 0) close();
    return note(detail::create_new_host(name_, O_RDWR, fd_, &host_path_));
}

int RecordFile::lock_region(std::int32_t offset, std::int32_t length, bool lock) {
    if (fd_ < 0) return note(kInvalidHandle);
    if (offset < 0 || length <= 0) return note(kInvalidAccessCode);
    // An open-file-description lock: held by this open of the file, not by the process, so
    // two opens in one program exclude each other as two programs do, and closing another
    // handle of the same file does not drop it.
    struct flock region {};
    region.l_type = lock ? F_WRLCK : F_UNLCK;
    region.l_whence = SEEK_SET;
    region.l_start = offset;
    region.l_len = length;
    while (fcntl(fd_, F_OFD_SETLK, &region) != 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EACCES) return note(kLockViolation);
        if (errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP)
            return note(kInvalidFunction);
        return note(error_from_errno(errno));
    }
    return kOk;
}

int RecordFile::lock(std::int32_t offset, std::int32_t length) {
    return lock_region(offset, length, true);
}

int RecordFile::unlock(std::int32_t offset, std::int32_t length) {
    return lock_region(offset, length, false);
}

bool RecordFile::still_named() const {
    struct stat open_file {
    }, named{};
    return fd_ >= 0 && fstat(fd_, &open_file) == 0 && lstat(host_path_.c_str(), &named) == 0 &&
           open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

int RecordFile::seek(std::int32_t record) {
    if (fd_ < 0) return note(kFileNotOpen);
    if (record < 0) return note(kSeekError);
    const off_t at = static_cast<off_t>(record) * static_cast<off_t>(record_size_);
    if (lseek(fd_, at, SEEK_SET) < 0) return note(error_from_errno(errno));
    return kOk;
}

int RecordFile::read(void* record) {
    // The record is filled only when the whole of it was read.
    std::vector<std::uint8_t> buf(record_size_);
    std::size_t got = 0;
    if (const int r = read_records(buf.data(), 1, got); r != kOk) return r;
    if (got != 1) return note(kDiskReadError);
    std::copy(buf.begin(), buf.end(), static_cast<std::uint8_t*>(record));
    return kOk;
}

int RecordFile::write(const void* record) {
    if (fd_ < 0) return note(kFileNotOpen);
    return note(detail::write_all(fd_, record, record_size_));
}

int RecordFile::write_records(const void* records, std::size_t count) {
    if (fd_ < 0) return note(kFileNotOpen);
    return note(detail::write_all(fd_, records, record_size_ * count));
}

int RecordFile::read_records(void* records, std::size_t count, std::size_t& got) {
    signals::act_on_pending();  // as at a text file's read (text_file.cpp)
    got = 0;
    if (fd_ < 0) return note(kFileNotOpen);
    auto* out = static_cast<std::uint8_t*>(records);
    const std::size_t want = record_size_ * count;
    std::size_t have = 0;
    while (have < want) {
        const ssize_t n = ::read(fd_, out + have, want - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            return note(errno == EIO ? kDiskReadError : error_from_errno(errno));
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    got = have / record_size_;
    return kOk;
}

int RecordFile::truncate() {
    if (fd_ < 0) return note(kFileNotOpen);
    const off_t at = lseek(fd_, 0, SEEK_CUR);
    if (at < 0 || ftruncate(fd_, at) != 0) return note(error_from_errno(errno));
    return kOk;
}

int RecordFile::close() {
    if (fd_ < 0) return note(kFileNotOpen);
    const int r = ::close(fd_);
    fd_ = -1;
    return r == 0 ? kOk : note(error_from_errno(errno));
}

std::int32_t RecordFile::file_size() {
    struct stat st {};
    if (fd_ < 0 || fstat(fd_, &st) != 0) return 0;
    return static_cast<std::int32_t>(st.st_size / static_cast<off_t>(record_size_));
}

std::int32_t RecordFile::file_pos() {
    if (fd_ < 0) return 0;
    const off_t at = lseek(fd_, 0, SEEK_CUR);
    return at < 0 ? 0 : static_cast<std::int32_t>(at / static_cast<off_t>(record_size_));
}

bool RecordFile::eof() { return file_pos() >= file_size(); }

int copy_bytes(RecordFile& from, RecordFile& to, std::int64_t count) {
    char chunk[4096];
    while (count != 0) {
        std::size_t want = sizeof chunk;
        if (count != kToTheEnd && count < std::int64_t{sizeof chunk})
            want = static_cast<std::size_t>(count);
        std::size_t got = 0;
        if (const int r = from.read_records(chunk, want, got); r != kOk) return r;
        if (got == 0) return kOk;
        if (const int r = to.write_records(chunk, got); r != kOk) return r;
        if (count != kToTheEnd) count -= static_cast<std::int64_t>(got);
    }
    return kOk;
}

int put_back_record(RecordFile& file, std::int32_t record, const void* old) {
    int r = file.seek(record);
    if (r == kOk) r = file.write(old);
    if (r == kOk) return kOk;
    std::vector<std::uint8_t> now(file.record_size());
    if (file.seek(record) != kOk || file.read(now.data()) != kOk) return r;
    return std::equal(now.begin(), now.end(), static_cast<const std::uint8_t*>(old)) ? kOk : r;
}

}  // namespace pc::dos
