// Record files and text files with the I/O results a DOS program sees.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <array>
#include <filesystem>
#include <vector>

#include "pc/dos/dos.h"
#include "pc/dos/files.h"
#include "pc/machine/machine.h"
#include "pc/settings/settings.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/dos/drive_c_rig.h"

namespace {

using namespace pc::dos;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// A text file's bytes and the lines read from them.
struct TextCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
};

class DosFiles : public dos_rig::OnDriveC {
protected:
    void SetUp() override { boot_in(drive_c()); }

    // The bytes as a text file, read line by line as the door reads (the end test before
    // each line), with the given line ends; a read past the end gives an empty line.
    std::vector<std::string> lines_of(const std::string& bytes, LineEnds ends) {
        write_file(dir_ / "T.TXT", bytes);
        TextFile t;
        t.assign("C:\\T.TXT");
        EXPECT_EQ(t.reset(), kOk);
        std::vector<std::string> got;
        for (bool at_end = false;;) {
            EXPECT_EQ(t.eof(at_end), kOk);
            if (at_end) break;
            std::string line;
            EXPECT_EQ(t.read_line(line, ends), kOk);
            got.push_back(line);
        }
        std::string after = "x";
        EXPECT_EQ(t.read_line(after, ends), kOk);
        EXPECT_EQ(after, "") << "reading at the end gives an empty line";
        t.close();
        return got;
    }
};

TEST_F(DosFiles, RecordsRoundTripAtTheirPositions) {
    RecordFile f(4);
    f.assign("C:\\Data.Bin");
    ASSERT_EQ(f.rewrite(), kOk);
    for (char c : std::string("abc")) {
        const std::array<char, 4> rec = {c, c, c, c};
        ASSERT_EQ(f.write(rec.data()), kOk);
    }
    EXPECT_EQ(f.file_size(), 3);
    ASSERT_EQ(f.seek(1), kOk);
    std::array<char, 4> rec{};
    ASSERT_EQ(f.read(rec.data()), kOk);
    EXPECT_EQ(std::string(rec.data(), 4), "bbbb");
    EXPECT_EQ(f.file_pos(), 2);
    EXPECT_FALSE(f.eof());
    ASSERT_EQ(f.close(), kOk);
    EXPECT_EQ(read_file(dir_ / "Data.Bin"), "aaaabbbbcccc") << "created as the program spelled it";

    RecordFile g(4);
    g.assign("c:\\DATA.BIN");
    ASSERT_EQ(g.reset(kOpenReadWriteDenyNone), kOk);
    ASSERT_EQ(g.seek(2), kOk);
    const std::array<char, 4> z = {'z', 'z', 'z', 'z'};
    ASSERT_EQ(g.write(z.data()), kOk);
    g.close();
    EXPECT_EQ(read_file(dir_ / "Data.Bin"), "aaaabbbbzzzz") << "rewritten in place, same name";
}

TEST_F(DosFiles, ShortReadIsError100AndLeavesTheRecordAlone) {
    write_file(dir_ / "SHORT.DAT", std::string(7, 'x'));
    RecordFile f(4);
    f.assign("C:\\SHORT.DAT");
    ASSERT_EQ(f.reset(), kOk);
    std::array<char, 4> rec = {'-', '-', '-', '-'};
    EXPECT_EQ(f.read(rec.data()), kOk);
    rec = {'-', '-', '-', '-'};
    EXPECT_EQ(f.read(rec.data()), kDiskReadError) << "three bytes of a four-byte record";
    EXPECT_EQ(std::string(rec.data(), 4), "----") << "a partial record is never handed out";
    EXPECT_EQ(f.read(rec.data()), kDiskReadError) << "at the end of the file";
    ASSERT_EQ(f.seek(40), kOk) << "seeking past the end is allowed, as DOS allows it";
    EXPECT_EQ(f.read(rec.data()), kDiskReadError);
}

TEST_F(DosFiles, FullDiskIsError101) {
    RecordFile f(16);
    f.assign("C:\\full");
    ASSERT_EQ(f.rewrite(), kOk);
    TextFile t;
    t.assign("C:\\FULL.TXT");
    ASSERT_EQ(t.rewrite(), kOk);
    // No file may grow past 8 bytes now: a write beyond that fails as a full disk does.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const auto old_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 8;
    setrlimit(RLIMIT_FSIZE, &small);
    const std::array<char, 16> rec{};
    const int record_result = f.write(rec.data());
    const int line_result = t.write_line("a line longer than eight bytes");
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(record_result, kDiskWriteError);
    EXPECT_EQ(line_result, kDiskWriteError);
    EXPECT_EQ(read_file(dir_ / "full"), "") << "the part that fitted is taken back";
}

TEST_F(DosFiles, OpenFailuresCarryDosErrorNumbers) {
    std::filesystem::create_directories(dir_ / "ADIR");
    struct Case {
        const char* name;
        int reset_error;
    } cases[] = {
        {"C:\\MISSING.DAT", kFileNotFound},
        {"C:\\NODIR\\X.DAT", kPathNotFound},
        {"C:\\ADIR", kAccessDenied},
        {"Q:\\X.DAT", kPathNotFound},
    };
    for (const Case& c : cases) {
        RecordFile f(10);
        f.assign(c.name);
        EXPECT_EQ(f.reset(), c.reset_error) << c.name;
        TextFile t;
        t.assign(c.name);
        EXPECT_EQ(t.reset(), c.reset_error) << c.name;
        EXPECT_EQ(t.append(), c.reset_error) << c.name;
    }
    RecordFile f(10);
    f.assign("C:\\NODIR\\X.DAT");
    EXPECT_EQ(f.rewrite(), kPathNotFound);
    std::array<char, 10> rec{};
    EXPECT_EQ(f.read(rec.data()), kFileNotOpen);
    EXPECT_EQ(f.close(), kFileNotOpen);
    f.assign("C:\\X.DAT");
    EXPECT_EQ(f.reset(0x07), kInvalidAccessCode);
}

TEST_F(DosFiles, ARecordFileCreatedNewNeverReplacesOne) {
    write_file(dir_ / "65536.msg", "a letter");
    RecordFile f(4);
    f.assign("C:\\65536.MSG");
    EXPECT_EQ(f.create_new(), kFileExists) << "taken in another spelling";
    EXPECT_EQ(read_file(dir_ / "65536.msg"), "a letter");
    f.assign("C:\\65537.MSG");
    ASSERT_EQ(f.create_new(), kOk);
    const std::array<char, 4> rec = {'n', 'e', 'w', '!'};
    ASSERT_EQ(f.write(rec.data()), kOk);
    ASSERT_EQ(f.seek(0), kOk);
    std::array<char, 4> back{};
    ASSERT_EQ(f.read(back.data()), kOk) << "open for reading and writing";
    EXPECT_EQ(back, rec);
    f.close();
    EXPECT_EQ(f.create_new(), kFileExists);
    EXPECT_EQ(read_file(dir_ / "65537.MSG"), "new!");
    f.assign("C:\\NODIR\\1.MSG");
    EXPECT_EQ(f.create_new(), kPathNotFound);
}

// The report of a fatal failure names the file of the operation whose result it is given.
TEST_F(DosFiles, AFailedOperationLeavesItsFileAsTheLastFailed) {
    std::filesystem::create_directories(dir_ / "ADIR");
    write_file(dir_ / "THERE.TXT", "x");
    const struct {
        const char* what;
        int (*operation)();
        int result;
        const char* file;
    } cases[] = {
        {"a record file's open",
         [] {
             RecordFile f(1);
             f.assign("missing.dat");
             return f.reset();
         },
         kFileNotFound, "C:\\missing.dat"},
        {"a text file's write while not open",
         [] {
             TextFile t;
             t.assign("C:\\ADIR\\..\\LOG.TXT");
             return t.write_line("x");
         },
         kFileNotOpen, "C:\\LOG.TXT"},
        {"a text file made new over one that is there",
         [] {
             TextFile t;
             t.assign("there.txt");
             return t.create_new();
         },
         kFileExists, "C:\\there.txt"},
        {"an erase", [] { return erase_file("C:\\ADIR"); }, kAccessDenied, "C:\\ADIR"},
        {"a replace from a missing file",
         [] { return replace_file("C:\\NEW.$$$", "C:\\THERE.TXT"); }, kFileNotFound, "C:\\NEW.$$$"},
        {"a replace onto a directory", [] { return replace_file("C:\\THERE.TXT", "C:\\ADIR"); },
         kAccessDenied, "C:\\ADIR"},
        {"a rename onto a name that is there", [] { return rename_file("C:\\ADIR", "THERE.TXT"); },
         kAccessDenied, "C:\\THERE.TXT"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.operation(), c.result) << c.what;
        EXPECT_EQ(failed_file(c.result), c.file) << c.what;
        EXPECT_EQ(failed_file(kDiskWriteError), "") << c.what << ": not that failure";
    }
}

TEST_F(DosFiles, TextLinesAreReadAsDosCompilersReadThem) {
    const std::string long_line = std::string(255, 'a') + "BCDEF";
    const TextCase cases[] = {
        {"CR LF lines", "one\r\ntwo\r\n", {"one", "two"}},
        {"CR alone ends a line", "one\rtwo\r", {"one", "two"}},
        {"a lone LF stays in the line", "one\ntwo\r\nthree", {"one\ntwo", "three"}},
        {"LF after CR LF starts the next line", "a\r\n\nb\r\n", {"a", "\nb"}},
        {"empty lines", "\r\n\r\nx\r\n", {"", "", "x"}},
        {"last line without a line end", "one\r\nlast", {"one", "last"}},
        {"Ctrl-Z ends the file", "one\r\ntw\x1Ao\r\nthree\r\n", {"one", "tw"}},
        {"Ctrl-Z at a line start", "one\r\n\x1Amore\r\n", {"one"}},
        {"empty file", "", {}},
        {"a long line is cut at 255, the rest skipped",
         long_line + "\r\nnext\r\n",
         {std::string(255, 'a'), "next"}},
        {"code page 437 bytes untouched",
         std::string("\xDA\xC4\xBF\xB3\x00z\r\n", 8),
         {std::string("\xDA\xC4\xBF\xB3\x00z", 6)}},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(lines_of(c.bytes, LineEnds::carriage_return), c.lines) << c.what;
}

TEST_F(DosFiles, TextTheSysopWroteEndsItsLinesAtCrLfLfOrCr) {
    // A CR as the last byte of the reader's first read from the host (4096 bytes), its LF
    // the first of the next.
    const std::string at_chunk_end = std::string(4095, 'y') + "\r\nz\r";
    const TextCase cases[] = {
        {"CR LF lines", "one\r\ntwo\r\n", {"one", "two"}},
        {"LF lines", "one\ntwo\n", {"one", "two"}},
        {"CR lines", "one\rtwo\r", {"one", "two"}},
        {"a mix", "one\ntwo\r\nthree\rfour", {"one", "two", "three", "four"}},
        {"LF CR is two line ends", "a\n\rb\n", {"a", "", "b"}},
        {"CR CR LF is a line and an empty one", "a\r\r\nb\r\n", {"a", "", "b"}},
        {"empty LF lines", "\n\nx\n", {"", "", "x"}},
        {"Ctrl-Z ends the file", "one\ntw\x1Ao\nthree\n", {"one", "tw"}},
        {"a long LF line is cut at 255, the rest skipped",
         std::string(300, 'a') + "\nnext\n",
         {std::string(255, 'a'), "next"}},
        {"a CR at the end of a read waits for the next byte",
         at_chunk_end,
         {std::string(255, 'y'), "z"}},
        {"an LF at the end of a read, a CR after it",
         std::string(4095, 'y') + "\n\rz",
         {std::string(255, 'y'), "", "z"}},
    };
    for (const TextCase& c : cases) EXPECT_EQ(lines_of(c.bytes, LineEnds::any), c.lines) << c.what;
}

TEST_F(DosFiles, TheReadPositionIsWhereTheNextLineBegins) {
    // Lines ended by CR LF split between two reads from the host, LF, CR and nothing; the
    // first line is longer than a line may be.
    write_file(dir_ / "T.TXT", std::string(4095, 'y') + "\r\nz\nab\rw");
    TextFile t;
    t.assign("C:\\T.TXT");
    ASSERT_EQ(t.reset(), kOk);
    EXPECT_EQ(t.position(), 0);
    std::string line;
    for (const std::int64_t next : {4097, 4099, 4102, 4103}) {
        ASSERT_EQ(t.read_line(line, LineEnds::any), kOk);
        EXPECT_EQ(t.position(), next) << line;
    }
    bool at_end = false;
    EXPECT_EQ(t.eof(at_end), kOk);
    EXPECT_TRUE(at_end);
}

TEST_F(DosFiles, TextWritingAppendsCrLfAndAppendGoesOverCtrlZ) {
    TextFile t;
    t.assign("C:\\LOG.TXT");
    EXPECT_EQ(t.append(), kFileNotFound) << "append needs an existing file";
    ASSERT_EQ(t.rewrite(), kOk);
    ASSERT_EQ(t.write_line("first"), kOk);
    ASSERT_EQ(t.write("par"), kOk);
    ASSERT_EQ(t.write_line("tial"), kOk);
    ASSERT_EQ(t.close(), kOk);
    EXPECT_EQ(read_file(dir_ / "LOG.TXT"), "first\r\npartial\r\n");

    write_file(dir_ / "LOG.TXT", "old\r\n\x1A");
    ASSERT_EQ(t.append(), kOk);
    ASSERT_EQ(t.write_line("new"), kOk);
    t.close();
    EXPECT_EQ(read_file(dir_ / "LOG.TXT"), "old\r\nnew\r\n");

    std::string line;
    ASSERT_EQ(t.append(), kOk);
    EXPECT_EQ(t.read_line(line), kFileNotOpenForInput);
    t.close();
    ASSERT_EQ(t.reset(), kOk);
    EXPECT_EQ(t.write("x"), kFileNotOpenForOutput);
}

TEST_F(DosFiles, ATextFileThatIsNotOpenIs103) {
    std::filesystem::create_directories(dir_ / "QUORIX.LOG");  // there, but no file to open
    TextFile log;
    log.assign("C:\\QUORIX.LOG");
    EXPECT_EQ(log.append(), kAccessDenied);
    EXPECT_EQ(log.write_line("a line"), kFileNotOpen) << "the first write after a failed open";
    EXPECT_EQ(log.write("text"), kFileNotOpen);

    write_file(dir_ / "T.TXT", "x\r\n");
    TextFile t;
    EXPECT_EQ(t.write("never opened"), kFileNotOpen);
    std::string line;
    EXPECT_EQ(t.read_line(line), kFileNotOpen);
    bool at_end = false;
    EXPECT_EQ(t.eof(at_end), kFileNotOpen);
    t.assign("C:\\T.TXT");
    ASSERT_EQ(t.reset(), kOk);
    EXPECT_EQ(t.write_line("x"), kFileNotOpenForOutput) << "open for input only";
    ASSERT_EQ(t.close(), kOk);
    EXPECT_EQ(t.write_line("x"), kFileNotOpen) << "closed";
    ASSERT_EQ(t.append(), kOk);
    EXPECT_EQ(t.eof(at_end), kFileNotOpenForInput);
    t.close();
    EXPECT_EQ(read_file(dir_ / "T.TXT"), "x\r\n") << "no failed write reached the file";
}

TEST_F(DosFiles, AReadThatFailsAtTheEndOfFileTestIsAnError) {
    // Reading a process's own memory at offset 0 fails with EIO: a disk that fails. The
    // process's directory is a drive, so the link stays inside the drive map.
    pc::Settings s;
    s.drives['C'] = dir_.path();
    s.drives['P'] = "/proc/self";
    pc::boot(s);
    std::filesystem::create_symlink("/proc/self/mem", dir_ / "SCREEN.MSG");
    TextFile t;
    t.assign("C:\\SCREEN.MSG");
    ASSERT_EQ(t.reset(), kOk);
    bool at_end = false;
    EXPECT_EQ(t.eof(at_end), kDiskReadError) << "not taken for the end of the file";
    EXPECT_TRUE(at_end) << "a loop that ignores the result still stops";
    std::string line = "old";
    EXPECT_EQ(t.read_line(line), kDiskReadError);
    EXPECT_EQ(line, "");
    EXPECT_EQ(t.eof(at_end), kDiskReadError) << "and again on the next test";
}

}  // namespace
