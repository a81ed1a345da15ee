// DOS files as a DOS compiler's run time gave them to a program: record files of a fixed
// record size and text files of CR LF lines. Every operation returns its I/O result: 0
// for success, else the DOS error number, 100 for a short read or 101 for a short write.
// Calls the program marks fatal pass the result to pc::io_check. An operation that fails
// leaves its file as the last failed one (pc::dos::failed_file), so the report of a fatal
// failure can name it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc::dos {

// DOS open modes (INT 21h 3Dh, AL): access in bits 0-2, sharing in bits 4-6.
inline constexpr std::uint8_t kOpenRead = 0;
inline constexpr std::uint8_t kOpenWrite = 1;
inline constexpr std::uint8_t kOpenReadWrite = 2;             // compatibility mode
inline constexpr std::uint8_t kOpenReadWriteDenyNone = 0x42;  // 66

class RecordFile {
public:
    explicit RecordFile(std::size_t record_size) : record_size_(record_size) {}
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    void assign(std::string_view dos_name);
    int reset(std::uint8_t open_mode = kOpenReadWrite);  // open an existing file
    int rewrite();                                       // create or truncate, read/write
    // Creates a new file, read/write, in one step that fails with 80 (file exists) when the
    // name is taken (DOS's "create new file", INT 21h 5Bh): an existing file is never
    // replaced.
    int create_new();
    // Record locking (INT 21h 5Ch): locks or unlocks `length` bytes from byte `offset` of
    // the open file against every other open of it, on this host or another that shares
    // the file (the host's open-file record locks), beyond the file's end too. A lock
    // another open holds is 33 (lock violation), at once: a program that wants the region
    // tries again. 1 (invalid function) where the file system has no record locks. A lock
    // lasts until it is unlocked or the file is closed. The file must be open for writing.
    int lock(std::int32_t offset, std::int32_t length);
    int unlock(std::int32_t offset, std::int32_t length);
    // Beyond DOS: whether the file's name still leads to this open file, not removed or
    // replaced by another since it was opened. A program that locks a file to say it is
    // there checks this after locking, so that it never holds a file nobody can find.
    bool still_named() const;
    int seek(std::int32_t record);
    int read(void* record);         // one record; 100 when fewer bytes were there
    int write(const void* record);  // one record; 101 when fewer bytes were stored
    // `count` whole records from `records` at the current position, in one write (a block
    // write); 101 when fewer bytes were stored. With a record size of 1 it puts bytes after
    // a binary header exactly as given: a Ctrl-Z among them is data, nothing is cut.
    int write_records(const void* records, std::size_t count);
    // Up to `count` records into `records` from the current position (a block read); `got`
    // the whole records read, fewer than `count` only at the file's end, which is no error.
    // With a record size of 1 it takes bytes exactly as they are.
    int read_records(void* records, std::size_t count, std::size_t& got);
    // Cuts the file at the current position: every byte from there on goes (DOS's write of
    // no bytes).
    int truncate();
    int close();
    bool is_open() const { return fd_ >= 0; }
    std::int32_t file_size();  // whole records
    std::int32_t file_pos();
    bool eof();
    std::size_t record_size() const { return record_size_; }

private:
    int note(int io_result) const;  // the result, the file noted when it is a failure
    int lock_region(std::int32_t offset, std::int32_t length, bool lock);

    std::size_t record_size_;
    std::string name_;
    std::string host_path_;  // the host file it is open on
    int fd_ = -1;
};

// Copies `count` bytes (kToTheEnd: all there are) of the open file `from`, from its
// position, to the open file `to`, at its position, in blocks; both files of record size 1,
// so every byte goes as it is. The I/O result of the first read or write that failed.
inline constexpr std::int64_t kToTheEnd = -1;
int copy_bytes(RecordFile& from, RecordFile& to, std::int64_t count);

// Puts record `record` of the open file back as `old` after a write of it failed, part of
// it perhaps in: kOk when the file holds `old` there whole afterwards. A write back that
// fails as the first write did (a file-size limit or a full disk, which let in the first
// bytes at most) has still put back every byte that went in; the record is read back then,
// and counts as whole when it reads as `old`. Else the I/O result of the write back.
int put_back_record(RecordFile& file, std::int32_t record, const void* old);

// Where a text file's lines end when it is read.
enum class LineEnds {
    // As a DOS compiler's run time reads: a line ends at CR, and an LF right after the CR is
    // skipped; an LF anywhere else is part of the line.
    carriage_return,
    // As a person writes text on any system: CR LF, LF alone and CR alone each end a line,
    // CR LF counting as one end (so LF CR is two, and CR CR LF ends a line and an empty one).
    any,
};

class TextFile {
public:
    TextFile() = default;
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    void assign(std::string_view dos_name);
    int reset();    // open an existing file for reading
    int rewrite();  // create or truncate for writing
    int append();   // open an existing file for writing at its end (before a Ctrl-Z)
    // Creates a new file for writing in one step that fails with 80 (file exists) when
    // the name is taken (DOS's "create new file", INT 21h 5Bh).
    int create_new();
    // For a work file the program makes anew each time: whatever has the name (a file, or
    // a link, wherever it leads) is removed first, without following a link, and a new
    // file is created in its place in one step that fails with 80 when another program
    // made one meanwhile. 5 when the name is a directory.
    int rewrite_new();
    // Reads one line, ending where `ends` says (a CR at the end of what the host has given
    // so far waits for the next byte, which may be its LF). A line over 255 characters is
    // cut there and the rest of it skipped. Ctrl-Z ends the file. At the end of the file the
    // line is empty.
    int read_line(std::string& line, LineEnds ends = LineEnds::carriage_return);
    // The end-of-file test: at_end is true at the physical end or at a Ctrl-Z. It may
    // have to read, so it has an I/O result: a read that fails is that error (100 for
    // the host's EIO), never taken for the end; at_end is then true as well.
    int eof(bool& at_end);
    // Any of these on a text file that is not open is 103; writing to one open for input
    // is 105, reading or testing the end of one open for output is 104.
    int write(std::string_view text);
    int write_line(std::string_view text = {});  // text, CR, LF
    int close();
    bool is_open() const { return fd_ >= 0; }
    // Where in the file the next read begins, in bytes: after a line is read, the start of
    // the next line.
    std::int64_t position() const { return buffer_start_ + static_cast<std::int64_t>(pos_); }
    // The file's size in bytes, as a seek to its end gives it (INT 21h 42h); 0 when the
    // file is not open.
    std::int32_t size() const;

private:
    int fill();                     // refills the read buffer; returns the I/O result
    int note(int io_result) const;  // the result, the file noted when it is a failure

    std::string name_;
    int fd_ = -1;
    bool reading_ = false;
    std::string buffer_;
    std::size_t pos_ = 0;
    std::int64_t buffer_start_ = 0;  // where in the file the buffer's first byte stands
    bool hit_end_ = false;           // the host file has no more bytes to give
};

}  // namespace pc::dos
