// The text-line reader: TextFile::read_line and eof over a host file that holds the input,
// on a scratch directory mapped as drive C: and made the current directory. The lines read
// must be the lines of the bytes as the reader's rules cut them: a line ends at CR (an LF
// right after it belongs to that end), and an LF elsewhere belongs to the line or, for text
// the sysop wrote, ends it too; a line over 255 characters keeps its first 255, a Ctrl-Z
// ends the file.
//
// The first byte picks how the file is read: as the door reads its screens and lists
// (eof before every line) or by read_line alone until the reader runs dry, how many more
// reads follow past the end, and which line ends count.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "pc/dos/dos.h"
#include "pc/dos/files.h"

namespace {

constexpr char kCtrlZ = 0x1A;

// The lines of the bytes by the reader's rules, and whether the last line read ended the
// file without a line end after it.
std::vector<std::string> reference_lines(const std::string& bytes, pc::dos::LineEnds ends) {
    const bool lf_ends = ends == pc::dos::LineEnds::any;
    std::vector<std::string> lines;
    const std::size_t end = std::min(bytes.find(kCtrlZ), bytes.size());
    std::size_t at = 0;
    while (at < end) {
        std::string line;
        while (at < end && bytes[at] != '\r' && !(lf_ends && bytes[at] == '\n')) {
            if (line.size() < 255) line += bytes[at];
            ++at;
        }
        if (at < end && bytes[at] == '\n') {
            ++at;
        } else if (at < end) {  // the CR, and an LF after it
            ++at;
            if (at < end && bytes[at] == '\n') ++at;
        }
        lines.push_back(line);
    }
    return lines;
}

void write_host_file(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    fuzz::check(fd >= 0, "the input file can be written");
    fuzz::check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
                "the input is written whole");
    ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::ScratchDir drive;
    static const bool booted = [] {
        fuzz::check(chdir(drive.path().c_str()) == 0, "the scratch drive is the current directory");
        pc::Settings s = fuzz::virtual_settings();
        s.drives['C'] = drive.path();
        fuzz::boot(s);
        return true;
    }();
    (void)booted;

    fuzz::Input in(data, size);
    const std::uint8_t mode = in.byte();
    const std::string bytes = in.rest();
    write_host_file(drive.path() + "/LINES.TXT", bytes);
    const pc::dos::LineEnds ends =
        (mode & 8) ? pc::dos::LineEnds::any : pc::dos::LineEnds::carriage_return;
    const std::vector<std::string> expected = reference_lines(bytes, ends);

    pc::dos::TextFile file;
    file.assign("lines.txt");
    fuzz::check(file.reset() == pc::dos::kOk, "the file opens");
    std::vector<std::string> got;
    if (mode & 1) {
        // As the door reads: the end test before every line.
        for (;;) {
            bool at_end = false;
            fuzz::check(file.eof(at_end) == pc::dos::kOk, "the end test succeeds");
            if (at_end) break;
            std::string line;
            fuzz::check(file.read_line(line, ends) == pc::dos::kOk, "a line reads");
            got.push_back(line);
            fuzz::check(got.size() <= expected.size(), "no more lines than the file holds");
        }
    } else {
        // read_line alone, as many times as the reference has lines, then the end test.
        for (std::size_t i = 0; i < expected.size(); ++i) {
            std::string line;
            fuzz::check(file.read_line(line, ends) == pc::dos::kOk, "a line reads");
            got.push_back(line);
        }
        bool at_end = false;
        fuzz::check(file.eof(at_end) == pc::dos::kOk && at_end,
                    "the end comes after the last line");
    }
    fuzz::check(got == expected, "the lines are the file's lines");
    for (int extra = (mode >> 1) & 3; extra > 0; --extra) {
        std::string line = "x";
        fuzz::check(file.read_line(line, ends) == pc::dos::kOk && line.empty(),
                    "past the end a read gives an empty line");
        bool at_end = false;
        fuzz::check(file.eof(at_end) == pc::dos::kOk && at_end, "and the end stays");
    }
    fuzz::check(file.close() == pc::dos::kOk, "the file closes");
    return 0;
}
