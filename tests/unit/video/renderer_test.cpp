// The renderer against a pseudo-terminal: what it writes to the terminal, how much, and
// how it leaves the terminal.
#include "pc/video/renderer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "pc/bios/bios.h"
#include "pc/clock/clock.h"
#include "pc/crt/crt.h"
#include "pc/devices/devices.h"
#include "pc/machine/machine.h"
#include "pc/scheduler/scheduler.h"
#include "pc/video/video.h"
#include "tests/support/text_screen.h"

namespace {

using namespace pc;
using video::Renderer;

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cflag == b.c_cflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The text without its attribute controls (ESC [ ... m).
std::string without_colours(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\x1b[") == 0) {
            const std::size_t end = text.find_first_not_of("0123456789;", i + 2);
            if (end != std::string::npos && text[end] == 'm') {
                i = end;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A pseudo-terminal of 80x25 whose output a thread collects, so that the renderer never
// blocks on a full terminal. The sysop's locale is a UTF-8 one unless a test says otherwise.
class RendererTest : public ::testing::Test {
protected:
    explicit RendererTest(const char* locale = "C.UTF-8") {
        const char* found = std::getenv("LC_ALL");
        if (found != nullptr) saved_locale_ = found;
        had_locale_ = found != nullptr;
        setenv("LC_ALL", locale, 1);
    }
    ~RendererTest() override {
        if (had_locale_)
            setenv("LC_ALL", saved_locale_.c_str(), 1);
        else
            unsetenv("LC_ALL");
    }

    void SetUp() override {
        testing_support::boot_full_window();
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave_, 0);
        set_size(25, 80);
        ASSERT_EQ(tcgetattr(slave_, &modes_before_), 0);
        reader_ = std::thread([this] { collect(); });
        renderer_ = Renderer::open(slave_, slave_, "xterm-256color");
        ASSERT_NE(renderer_, nullptr);
        attach_device(renderer_.get());
        run(100);  // the first frame: the blank screen
        taken();
    }

    void TearDown() override {
        renderer_.reset();
        stop_ = true;
        reader_.join();
        close(slave_);
        close(master_);
    }

    void set_size(unsigned short rows, unsigned short columns) {
        winsize size{};
        size.ws_row = rows;
        size.ws_col = columns;
        ioctl(slave_, TIOCSWINSZ, &size);
    }

    // Reads under the lock, so that what the terminal holds unread (FIONREAD) and what
    // was collected add up to everything written.
    void collect() {
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            std::lock_guard<std::mutex> lock(mutex_);
            char buffer[4096];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n > 0) output_.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // Gives the machine ms milliseconds of virtual time.
    static void run(unsigned ms) { delay_ms(ms); }

    // What the terminal received since the last call. The renderer writes while the machine
    // runs, so all it wrote is on its way when this is called; a mark written behind it
    // comes out after it (the pseudo-terminal keeps the order), and the mark is taken out.
    std::string taken() {
        static const std::string kMark = "\x01\x02taken\x03";
        EXPECT_EQ(write(slave_, kMark.data(), kMark.size()), static_cast<ssize_t>(kMark.size()));
        for (int waited_ms = 0; waited_ms < 10'000; waited_ms += 5) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                const std::size_t at = output_.find(kMark, seen_);
                if (at != std::string::npos) {
                    std::string out = output_.substr(seen_, at - seen_);
                    output_.erase(at, kMark.size());
                    seen_ = at;
                    return out;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "the terminal's output did not come through";
        return {};
    }

    // Types the bytes on the terminal: they are the renderer's to read once they have come
    // through the pseudo-terminal.
    void type(const std::string& bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        int waiting = 0;
        for (int waited_ms = 0; waited_ms < 10'000; waited_ms += 1) {
            if (ioctl(slave_, FIONREAD, &waiting) == 0 && waiting >= static_cast<int>(bytes.size()))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "the typed bytes did not come through: " << waiting;
    }

    std::string saved_locale_;
    bool had_locale_ = false;
    int master_ = -1;
    int slave_ = -1;
    termios modes_before_{};
    std::unique_ptr<Renderer> renderer_;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string output_;
    std::size_t seen_ = 0;
};

TEST_F(RendererTest, DrawsGlyphsInThePcColours) {
    crt::gotoxy(3, 2);
    crt::set_text_attr(0x1E);  // yellow on blue
    crt::write("\xC9\xCD\xBB Hi");
    crt::set_text_attr(0x4F);  // bright white on red
    crt::write("\x01");
    run(50);
    const std::string out = taken();
    EXPECT_NE(out.find("\u2554\u2550\u2557 Hi"), std::string::npos);
    EXPECT_NE(out.find("\u263A"), std::string::npos);
    EXPECT_NE(out.find("\x1b[93m"), std::string::npos);  // bright yellow foreground
    EXPECT_NE(out.find("\x1b[44m"), std::string::npos);  // blue background
    EXPECT_NE(out.find("\x1b[97m"), std::string::npos);  // bright white
    EXPECT_NE(out.find("\x1b[41m"), std::string::npos);  // red
}

TEST_F(RendererTest, BlinkBitUsesTheTerminalsBlink) {
    crt::set_text_attr(0x9A);
    crt::write("B");
    run(50);
    const std::string out = taken();
    // The blink attribute, alone or with the reset that starts ncurses' attribute sets.
    EXPECT_TRUE(out.find("\x1b[5m") != std::string::npos ||
                out.find("\x1b[0;5m") != std::string::npos)
        << testing::PrintToString(out);
}

TEST_F(RendererTest, ControlSequencesInTheDataAreShownNotObeyed) {
    const std::string data = "\x1b]2;owned\x07\x1b[2J\x1b[31mX";  // a caller's "name"
    for (std::size_t i = 0; i < data.size(); ++i)
        video::screen_cells()[(10 * 80 + static_cast<int>(i)) * 2] =
            static_cast<std::uint8_t>(data[i]);
    run(50);
    const std::string out = taken();
    EXPECT_EQ(out.find("\x1b]2;"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[31m"), std::string::npos);
    EXPECT_EQ(out.find('\x07'), std::string::npos);
    EXPECT_NE(out.find("\u2190]2;owned\u2022\u2190[2J\u2190[31mX"), std::string::npos);
}

TEST_F(RendererTest, RewritingTheSameRowEmitsNothingAfterTheFirstFrame) {
    auto write_row = [](const std::string& text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            video::screen_cells()[(24 * 80 + static_cast<int>(i)) * 2] =
                static_cast<std::uint8_t>(text[i]);
            video::screen_cells()[(24 * 80 + static_cast<int>(i)) * 2 + 1] = 0x1F;
        }
    };
    write_row("Online Time Left : 45 Minutes");
    run(50);
    EXPECT_NE(taken().find("Online Time Left : 45 Minutes"), std::string::npos);
    const std::uint64_t frames = renderer_->frames();
    for (int i = 0; i < 1000; ++i) {
        write_row("Online Time Left : 45 Minutes");
        run(1);
    }
    EXPECT_EQ(taken(), "");
    EXPECT_EQ(renderer_->frames(), frames);
    EXPECT_EQ(renderer_->next_due(), kNever);  // nothing to do: the machine may sleep
}

TEST_F(RendererTest, ChangesAreDrawnAtABoundedFrameRate) {
    const std::uint64_t frames = renderer_->frames();
    for (int i = 0; i < 1000; ++i) {  // a new text every millisecond for one second
        crt::gotoxy(1, 24);
        crt::write(std::to_string(i));
        run(1);
    }
    run(50);
    const std::uint64_t drawn = renderer_->frames() - frames;
    EXPECT_GE(drawn, 25u);
    EXPECT_LE(drawn, 32u);                     // at most 30 a second, and the last change
    EXPECT_EQ(renderer_->next_due(), kNever);  // the last change is on the terminal too
}

TEST_F(RendererTest, CursorShowsAtItsShapeAndHides) {
    bios::set_cursor_shape(14, 0);
    run(50);
    EXPECT_NE(taken().find("\x1b[?25l"), std::string::npos);
    bios::set_cursor_shape(2, 7);  // block
    run(50);
    const std::string block = taken();
    EXPECT_NE(block.find("\x1b[?25h"), std::string::npos);
    EXPECT_NE(block.find("\x1b[1 q"), std::string::npos);
    bios::set_cursor_shape(6, 7);  // underline
    run(50);
    EXPECT_NE(taken().find("\x1b[3 q"), std::string::npos);
}

// A terminal may take bells that come close together as one, so each rings apart from the
// one before; a flood rings its last few.
TEST_F(RendererTest, EachBellRingsOnItsOwn) {
    struct Case {
        int bells;
        std::size_t rung;
    };
    const Case cases[] = {{1, 1}, {2, 2}, {3, 3}, {100, Renderer::kBellsOwedMax}};
    for (const Case& c : cases) {
        for (int i = 0; i < c.bells; ++i) video::bell();
        run(50);  // within one frame: the first bell
        EXPECT_EQ(count_of(taken(), "\x07"), 1u) << c.bells;
        run(static_cast<unsigned>((Renderer::kBellInterval / 1000) * (c.rung + 2)));
        EXPECT_EQ(count_of(taken(), "\x07"), c.rung - 1) << c.bells;
        EXPECT_EQ(renderer_->next_due(), kNever) << c.bells;
    }
}

TEST_F(RendererTest, TerminalKeysBecomeBiosKeys) {
    type("\x1b[Aa\x1bOP\r\x7f");
    run(5);
    const std::uint16_t expected[] = {bios::kKeyUp, 0x1E61, bios::kKeyF1, bios::kKeyEnter,
                                      bios::kKeyBackspace};
    for (const std::uint16_t key : expected) {
        ASSERT_TRUE(bios::key_available());
        EXPECT_EQ(bios::read_key(), key);
    }
    EXPECT_FALSE(bios::key_available());
}

// A paste comes in one read: the keys past the 15 of the keyboard buffer wait outside it,
// none is lost and none beeps.
TEST_F(RendererTest, APastedTextReachesTheProgramWhole) {
    std::string pasted;
    for (int i = 0; i < 60; ++i) pasted += static_cast<char>('A' + i % 26);
    type(pasted + "\x1b[1;5D\x1b[1;2P");
    run(5);
    for (const char ch : pasted) {
        ASSERT_TRUE(bios::key_available());
        EXPECT_EQ(bios::read_key(), bios::key_code_for_char(static_cast<std::uint8_t>(ch)));
    }
    EXPECT_EQ(bios::read_key(), bios::kKeyCtrlLeft);
    EXPECT_EQ(bios::read_key(), bios::key_f(1, bios::KeyShift::shift));
    EXPECT_FALSE(bios::key_available());
    EXPECT_EQ(video::bell_count(), 0u);
}

TEST_F(RendererTest, LoneEscapeIsTheEscapeKeyAfterAShortWait) {
    type("\x1b");
    run(10);
    EXPECT_FALSE(bios::key_available());
    run(Renderer::kKeyWait / 1000);
    ASSERT_TRUE(bios::key_available());
    EXPECT_EQ(bios::read_key(), bios::kKeyEscape);
}

TEST_F(RendererTest, SmallTerminalShowsTheTopLeftAndAResizeShowsTheRest) {
    set_size(20, 40);
    raise(SIGWINCH);
    video::screen_cells()[(0 * 80 + 40) * 2] = 0x01;   // column 41: beyond the width
    video::screen_cells()[(21 * 80 + 0) * 2] = 0x02;   // row 22: beyond the height
    video::screen_cells()[(18 * 80 + 39) * 2] = 0x03;  // column 40, row 19: the last cell shown
    video::screen_cells()[(19 * 80 + 0) * 2] = 0x04;   // row 20: the terminal's notice row
    run(50);
    std::string out = taken();
    EXPECT_EQ(out.find("\u263A"), std::string::npos);
    EXPECT_EQ(out.find("\u263B"), std::string::npos);
    EXPECT_EQ(out.find("\u2666"), std::string::npos);
    EXPECT_NE(out.find("\u2665"), std::string::npos);
    EXPECT_NE(out.find("Quorix needs 80x25 (this is 40x20)"), std::string::npos)
        << "one clear line says why the screen is cut";
    set_size(25, 80);
    raise(SIGWINCH);
    run(50);
    out = taken();
    EXPECT_NE(out.find("\u263A"), std::string::npos);
    EXPECT_NE(out.find("\u263B"), std::string::npos);
}

TEST_F(RendererTest, ShutdownRestoresTheTerminal) {
    termios during{};
    ASSERT_EQ(tcgetattr(slave_, &during), 0);
    EXPECT_FALSE(same_modes(during, modes_before_));  // keys one at a time, no echo
    machine_shutdown();
    termios after{};
    ASSERT_EQ(tcgetattr(slave_, &after), 0);
    EXPECT_TRUE(same_modes(after, modes_before_));
    const std::string out = taken();
    EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos);  // back to the shell's screen
    EXPECT_NE(out.find("\x1b[2 q"), std::string::npos);     // the terminal's own cursor
    crt::write("after");
    run(50);
    EXPECT_EQ(taken(), "");
}

// A sysop whose locale is not UTF-8 (LANG=C): the boxes and blocks are the terminal's line
// drawing (xterm's: ESC ( 0 and the VT100 letters), the rest ASCII stand-ins, and no byte
// from 80h up reaches the terminal; the keys are read as ASCII.
class RendererWithoutUnicodeTest : public RendererTest {
protected:
    RendererWithoutUnicodeTest() : RendererTest("C") {}
};

TEST_F(RendererWithoutUnicodeTest, DrawsLineDrawingAndAsciiNeverUtf8) {
    crt::gotoxy(3, 2);
    crt::set_text_attr(0x1E);
    crt::write("\xC9\xCD\xBB Caf\x82 \xB2\x01");
    run(50);
    const std::string out = taken();
    EXPECT_NE(without_colours(out).find("\x1b(0lqk\x1b(B Cafe \x1b(0a\x1b(Bo"), std::string::npos)
        << testing::PrintToString(out);
    EXPECT_NE(out.find("\x1b[93m"), std::string::npos) << "in its colours as ever";
    machine_shutdown();
    taken();
    std::lock_guard<std::mutex> lock(mutex_);
    for (const char c : output_)
        ASSERT_LT(static_cast<unsigned char>(c), 0x80) << testing::PrintToString(output_);
}

TEST_F(RendererWithoutUnicodeTest, KeysAreReadInTheLocalesCodeset) {
    type(
        "\xC3\xA9"
        "a\x1b[A");
    run(5);
    ASSERT_TRUE(bios::key_available());
    EXPECT_EQ(bios::read_key(), 0x1E61) << "UTF-8's e acute is no character of ASCII";
    EXPECT_EQ(bios::read_key(), bios::kKeyUp);
    EXPECT_FALSE(bios::key_available());
}

TEST(RendererOpen, TerminalsItCannotDriveAreRefusedAndLeftAlone) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    for (const char* term : {"no-such-terminal", "dumb"}) {  // unknown; no cursor addressing
        EXPECT_EQ(Renderer::open(slave, slave, term), nullptr) << term;
        termios after{};
        ASSERT_EQ(tcgetattr(slave, &after), 0);
        EXPECT_TRUE(same_modes(after, before)) << term;
    }
    pollfd p{master, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 50), 0);  // nothing was written to the terminal
    close(slave);
    close(master);
}

TEST_F(RendererTest, EmergencyRestorePutsTheTerminalBack) {
    Renderer::emergency_restore();
    termios after{};
    ASSERT_EQ(tcgetattr(slave_, &after), 0);
    EXPECT_TRUE(same_modes(after, modes_before_));
    EXPECT_NE(taken().find("\x1b[?1049l"), std::string::npos);
}

}  // namespace
