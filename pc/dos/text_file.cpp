#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "pc/dos/dos.h"
#include "pc/dos/drives.h"
#include "pc/dos/files.h"
#include "pc/signals/signals.h"

namespace pc::dos {

namespace {

constexpr char kCtrlZ = 0x1A;
constexpr std::size_t kMaxLine = 255;
constexpr std::size_t kChunk = 16 * 1024;

}  // namespace

TextFile::~TextFile() {
    if (fd_ >= 0) ::close(fd_);
}

void TextFile::assign(std::string_view dos_name) { name_ = dos_name; }

int TextFile::note(int io_result) const { return detail::note_failure(name_, io_result); }

int TextFile::reset() {
    if (fd_ >= 0) close();
    buffer_.clear();
    pos_ = 0;
    text_end_ = 0;
    buffer_start_ = 0;
    hit_end_ = false;
    reading_ = true;
    return note(detail::open_host(name_, O_RDONLY, true, fd_));
}

int TextFile::rewrite() {
    if (fd_ >= 0) close();
    reading_ = false;
    return note(detail::open_host(name_, O_WRONLY | O_CREAT | O_TRUNC, false, fd_));
}

int TextFile::create_new() {
    if (fd_ >= 0) close();
    reading_ = false;
    // Written at its end, as a file opened for appending is: a program that finds the file
    // just made and appends to it at once keeps its lines.
    return note(detail::create_new_host(name_, O_WRONLY | O_APPEND, fd_));
}

int TextFile::rewrite_new() {
    if (fd_ >= 0) close();
    reading_ = false;
    if (const int r = erase_file(name_); r != kOk && r != kFileNotFound) return note(r);
    return note(detail::create_new_host(name_, O_WRONLY, fd_));
}

int TextFile::append() {
    if (fd_ >= 0) close();
    reading_ = false;
    // Every write goes to the end as it is then, so that two programs appending to one file
    // at once (two nodes and their activity log) each add their lines whole, none lost.
    if (const int r = detail::open_host(name_, O_RDWR | O_APPEND, true, fd_); r != kOk)
        return note(r);
    // A Ctrl-Z in the file's last 128 bytes marks its end: new text goes over it.
    const off_t size = lseek(fd_, 0, SEEK_END);
    if (size > 0) {
        const off_t from = size > 128 ? size - 128 : 0;
        char tail[128];
        const ssize_t n = pread(fd_, tail, static_cast<std::size_t>(size - from), from);
        for (ssize_t i = 0; i < n; ++i) {
            if (tail[i] == kCtrlZ) {
                if (ftruncate(fd_, from + i) != 0) return note(error_from_errno(errno));
                break;
            }
        }
    }
    lseek(fd_, 0, SEEK_END);
    return kOk;
}

int TextFile::fill() {
    // DOS with BREAK ON looks for Ctrl-Break at its calls: a signal that ends the program is
    // acted on at each read, so a loop that reads a long file without ever waiting (a
    // screen line that never ends) ends where it reads.
    signals::act_on_pending();
    if (hit_end_) return kOk;
    if (pos_ > 0) {
        buffer_.erase(0, pos_);
        buffer_start_ += static_cast<std::int64_t>(pos_);
        pos_ = 0;
    }
    char chunk[kChunk];
    for (;;) {
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == EIO ? kDiskReadError : error_from_errno(errno);
        }
        if (n == 0) hit_end_ = true;
        buffer_.append(chunk, static_cast<std::size_t>(n));
        // A Ctrl-Z ends the text: looked for once a chunk, not in every line.
        const void* ctrl_z = std::memchr(buffer_.data(), kCtrlZ, buffer_.size());
        text_end_ =
            ctrl_z != nullptr
                ? static_cast<std::size_t>(static_cast<const char*>(ctrl_z) - buffer_.data())
                : buffer_.size();
        return kOk;
    }
}

int TextFile::eof(bool& at_end) {
    // A test that cannot tell reports the end, so that a loop ignoring the result stops.
    at_end = true;
    if (fd_ < 0) return note(kFileNotOpen);
    if (!reading_) return note(kFileNotOpenForInput);
    if (pos_ >= buffer_.size()) {
        if (const int r = fill(); r != kOk) return note(r);
    }
    at_end = pos_ >= buffer_.size() || buffer_[pos_] == kCtrlZ;
    return kOk;
}

namespace {

// The first of the bytes that end a line's text in [from, end): CR, or LF where `ends` takes
// it; end when there is none (end is where the text ends: the buffer's end or a Ctrl-Z).
// Each is looked for with memchr, the CR only before the LF found.
const char* line_text_end(const char* from, const char* end, LineEnds ends) {
    if (ends == LineEnds::any)
        if (const void* lf = std::memchr(from, '\n', static_cast<std::size_t>(end - from)))
            end = static_cast<const char*>(lf);
    if (const void* cr = std::memchr(from, '\r', static_cast<std::size_t>(end - from)))
        end = static_cast<const char*>(cr);
    return end;
}

}  // namespace

int TextFile::read_line(std::string& line, LineEnds ends) {
    line.clear();
    if (fd_ < 0) return note(kFileNotOpen);
    if (!reading_) return note(kFileNotOpenForInput);
    for (;;) {
        if (pos_ >= buffer_.size()) {
            if (const int r = fill(); r != kOk) return note(r);
            if (pos_ >= buffer_.size()) return kOk;  // end of the file
        }
        const char* from = buffer_.data() + pos_;
        const char* text_end = line_text_end(from, buffer_.data() + text_end_, ends);
        // Past 255 characters the rest of the line is skipped.
        const std::size_t room = kMaxLine - std::min(kMaxLine, line.size());
        line.append(from, std::min(room, static_cast<std::size_t>(text_end - from)));
        pos_ = static_cast<std::size_t>(text_end - buffer_.data());
        if (pos_ >= buffer_.size()) continue;  // the line goes on in the next chunk
        const char c = buffer_[pos_];
        if (c == kCtrlZ) return kOk;  // the file ends here; the Ctrl-Z stays unread
        ++pos_;
        if (c == '\r') {
            if (pos_ >= buffer_.size()) {
                if (const int r = fill(); r != kOk) return note(r);
            }
            if (pos_ < buffer_.size() && buffer_[pos_] == '\n') ++pos_;
        }
        return kOk;  // a CR, or an LF where any line end counts
    }
}

int TextFile::write(std::string_view text) {
    if (fd_ < 0) return note(kFileNotOpen);
    if (reading_) return note(kFileNotOpenForOutput);
    return note(detail::write_all(fd_, text.data(), text.size()));
}

int TextFile::write_line(std::string_view text) {
    std::string out(text);
    out += "\r\n";
    return write(out);
}

std::int32_t TextFile::size() const {
    struct stat st {};
    if (fd_ < 0 || fstat(fd_, &st) != 0) return 0;
    return static_cast<std::int32_t>(std::min<off_t>(st.st_size, INT32_MAX));
}

int TextFile::close() {
    if (fd_ < 0) return note(kFileNotOpen);
    const int r = ::close(fd_);
    fd_ = -1;
    buffer_.clear();
    pos_ = 0;
    text_end_ = 0;
    buffer_start_ = 0;
    return r == 0 ? kOk : note(error_from_errno(errno));
}

}  // namespace pc::dos
