// The call recorder on a machine of the test's own, a sim line on COM2 driven through the
// serial driver in virtual time: the file made new with its name and mode, the line's events
// in the order the UART made them, the windows that withhold bytes, the trouble told once
// with the machine going on, and a record kept out of a directory the BBS reads.
#include "pc/record/recorder.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "pc/devices/devices.h"
#include "pc/dos/dos.h"
#include "pc/hw/hw.h"
#include "pc/line/line.h"
#include "pc/machine/machine.h"
#include "pc/record/record.h"
#include "pc/record/record_format.h"
#include "pc/scheduler/scheduler.h"
#include "pc/settings/settings.h"
#include "serial/com_driver.h"
#include "sim/sim_line.h"
#include "tests/support/temp_dir.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testing_support::read_file;

class Recorder : public ::testing::Test {
protected:
    // A machine with the sim line on COM2 and its record in dir (a host path).
    void boot(const std::string& dir) {
        pc::Settings s;
        s.virtual_clock = true;
        s.virtual_start = {1992, 3, 7, 10, 0, 0, 0, 0};
        s.record_dir = dir;
        sim::wire_sim_line(2);
        pc::boot(s);
        line_ = sim::sim_line(2);
        pc::record::report_trouble_to([this](const std::string& t) { trouble_.push_back(t); });
    }
    void install() {
        serial::InstallResult result{99};
        serial::com_install(2, result);
        ASSERT_EQ(result, serial::InstallResult::installed);
        serial::com_set_baud(2400);
        serial::com_set_format(serial::FrameKind::data8_no_parity, 1);
    }
    std::string read_all() {
        std::string got;
        for (int i = 0; i < 200; ++i) {
            pc::delay_ms(5);
            while (serial::com_rx_waiting()) got.push_back(static_cast<char>(serial::com_read()));
        }
        return got;
    }
    void send_all(const std::string& text) {
        serial::com_write_string(text);
        while (!serial::com_all_sent()) pc::delay_ms(1);
    }
    // Powers the machine down and reads its record back.
    pc::record::Record record_after_power_down(const std::string& path) {
        serial::com_remove();
        pc::machine_shutdown();
        pc::record::Record r;
        std::string error;
        EXPECT_TRUE(pc::record::parse_record(read_file(path), &r, &error)) << error;
        return r;
    }
    static std::vector<std::string> events_of(const pc::record::Record& r,
                                              const std::vector<std::string>& kinds) {
        std::vector<std::string> out;
        for (const pc::record::Event& e : r.events)
            for (const std::string& k : kinds)
                if (e.kind == k) out.push_back(e.kind + (e.args.empty() ? "" : " " + e.args));
        return out;
    }
    void TearDown() override {
        serial::com_remove();
        pc::machine_shutdown();
    }

    testing_support::TempDir dir_;
    sim::SimLine* line_ = nullptr;
    std::vector<std::string> trouble_;
};

TEST_F(Recorder, TheFileIsMadeNewUnderItsOwnNameWithMode0600) {
    const std::string rec = dir_ / "rec";
    testing_support::make_dirs(rec);
    // A link where the record's name would be, planted to make the door write elsewhere: it
    // is not followed, and the record takes the next name.
    const std::string name = "quorix-19920307-100000-" + std::to_string(getpid()) + ".rec";
    testing_support::write_file(dir_ / "target", "");
    ASSERT_EQ(symlink((dir_ / "target").c_str(), (rec + "/" + name).c_str()), 0);
    const mode_t old_mask = umask(0);
    boot(rec);
    umask(old_mask);
    const std::string path = pc::record::record_file();
    EXPECT_EQ(path, rec + "/quorix-19920307-100000-" + std::to_string(getpid()) + "-2.rec");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600U) << "whatever the umask: the record holds callers' numbers";
    EXPECT_EQ(read_file(dir_ / "target"), "") << "nothing written through the link";
    EXPECT_TRUE(std::filesystem::is_symlink(rec + "/" + name));
    EXPECT_THAT(trouble_, IsEmpty());
    EXPECT_TRUE(pc::record::recording());
}

TEST_F(Recorder, AMachineWithoutAPortMakesNoRecord) {
    // The editor's machine: no COM port is wired, so nothing is recorded and no trouble told.
    const std::string rec = dir_ / "rec";
    testing_support::make_dirs(rec);
    pc::Settings s;
    s.virtual_clock = true;
    s.record_dir = rec;
    pc::boot(s);
    pc::record::report_trouble_to([this](const std::string& t) { trouble_.push_back(t); });
    pc::record::mark("screen", "QRIXCFG");
    EXPECT_FALSE(pc::record::recording());
    EXPECT_TRUE(std::filesystem::is_empty(rec));
    EXPECT_THAT(trouble_, IsEmpty());
    pc::machine_shutdown();
    EXPECT_TRUE(std::filesystem::is_empty(rec));
}

TEST_F(Recorder, TheLineIsRecordedInTheOrderTheUartDroveIt) {
    const std::string rec = dir_ / "rec";
    testing_support::make_dirs(rec);
    boot(rec);
    const std::string path = pc::record::record_file();
    install();
    serial::com_dtr_off();
    pc::delay_ms(100);
    serial::com_dtr_on();
    pc::record::mark("dial", "attempt 1 of 3");
    send_all("ATH1\r");
    line_->send("OK");
    EXPECT_EQ(read_all(), "ATH1\r\r\nOK\r\nOK") << "the modem echoes and answers; then the test's";
    line_->set_dcd(true);
    pc::delay_ms(50);
    line_->set_dcd(false);
    pc::delay_ms(50);
    const pc::record::Record r = record_after_power_down(path);
    EXPECT_THAT(
        events_of(r, {"open", "opened", "lines", "dtr", "rts", "format", "dcd", "dial", "close"}),
        ElementsAre("open plugged", "opened", "lines DCD CTS DSR", "dtr on", "rts on",
                    "format 38400 8N1", "format 2400 8N1", "dtr off", "dcd off", "dtr on",
                    "dial attempt 1 of 3", "dcd on", "dcd off", "close"));
    std::string sent, received;
    for (const pc::record::Event& e : r.events) (e.kind == "tx" ? sent : received) += e.bytes;
    EXPECT_EQ(sent, "ATH1\r");
    EXPECT_EQ(received, "ATH1\r\r\nOK\r\nOK");
    EXPECT_EQ(r.comments.back(), "end of the record");
    for (std::size_t i = 1; i < r.events.size(); ++i)
        EXPECT_LE(r.events[i - 1].machine_ms, r.events[i].machine_ms) << r.events[i].line;
}

TEST_F(Recorder, WindowsWithholdEveryByteAtTheMomentItPasses) {
    const std::string rec = dir_ / "rec";
    testing_support::make_dirs(rec);
    boot(rec);
    const std::string path = pc::record::record_file();
    install();
    line_->set_dcd(true);
    pc::record::withhold_received(true);
    line_->send("pw1");
    pc::delay_ms(50);
    serial::com_clear_rx();  // bytes the door never reads are withheld all the same
    line_->send("pw2\r");
    EXPECT_EQ(read_all(), "pw2\r");
    pc::record::withhold_received(false);
    line_->send("ok");
    EXPECT_EQ(read_all(), "ok");
    pc::record::withhold_sent(true);
    send_all("PWX");
    pc::record::withhold_sent(false);
    send_all("!");
    const pc::record::Record r = record_after_power_down(path);
    const std::string text = read_file(path);
    EXPECT_THAT(text, Not(HasSubstr("pw"))) << text;
    EXPECT_THAT(text, Not(HasSubstr("PW"))) << text;
    std::string received, sent;
    for (const pc::record::Event& e : r.events) {
        std::string& to = e.kind == "tx" ? sent : received;
        if (!e.is_data()) {
            if (e.kind == "clear-rx" || e.kind.rfind("withhold", 0) == 0)
                to += "|" + e.kind + " " + e.args + "|";
            continue;
        }
        for (std::size_t i = 0; i < e.bytes.size(); ++i) to += e.hidden[i] ? '*' : e.bytes[i];
    }
    EXPECT_EQ(
        received.substr(received.find("|withhold on|")),
        "|withhold on|***|clear-rx |****|withhold off|ok|withhold-sent on||withhold-sent off|");
    EXPECT_THAT(sent, HasSubstr("***!"));
}

TEST_F(Recorder, ADirectoryThatCannotBeWrittenIsToldOnceAndTheRunGoesOn) {
    for (const std::string& where : {dir_ / "missing", dir_ / "a-file"}) {
        SCOPED_TRACE(where);
        trouble_.clear();
        if (where.ends_with("a-file")) testing_support::write_file(where, "not a directory");
        boot(where);
        EXPECT_EQ(pc::record::record_file(), "");
        EXPECT_FALSE(pc::record::recording());
        ASSERT_EQ(trouble_.size(), 1U);
        EXPECT_THAT(trouble_[0], HasSubstr("QUORIX_RECORD=" + where + ": "));
        EXPECT_THAT(trouble_[0], HasSubstr("the call is not recorded"));
        install();
        send_all("still on line");
        pc::record::mark("screen", "C:\\DOOR\\QRIXOPEN.MSG");
        EXPECT_EQ(line_->sent(), "still on line");
        EXPECT_EQ(trouble_.size(), 1U) << "told once";
        serial::com_remove();
        pc::machine_shutdown();
    }
}

TEST_F(Recorder, AWriteThatFailsStopsTheRecordAndIsToldOnce) {
    const std::string rec = dir_ / "rec";
    testing_support::make_dirs(rec);
    boot(rec);
    const std::string path = pc::record::record_file();
    install();
    pc::record::mark("screen", "before");
    // The disk fills: the record's descriptor now writes to a full device.
    int record_fd = -1;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(entry.path(), ec) == path)
            record_fd = std::stoi(entry.path().filename().string());
    }
    ASSERT_GE(record_fd, 0);
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    ASSERT_EQ(dup2(full, record_fd), record_fd);
    close(full);
    send_all("more");
    pc::record::mark("screen", "after");
    ASSERT_EQ(trouble_.size(), 1U);
    EXPECT_THAT(trouble_[0], HasSubstr("QUORIX_RECORD: " + path + " could not be written ("));
    EXPECT_THAT(trouble_[0], HasSubstr("the rest of the call is not recorded"));
    EXPECT_FALSE(pc::record::recording());
    send_all(" and more");
    pc::record::mark("exit", "0");
    EXPECT_EQ(trouble_.size(), 1U);
    EXPECT_EQ(line_->sent(), "more and more") << "the line goes on as it would";
    EXPECT_THAT(read_file(path), HasSubstr("door screen before"));
    EXPECT_THAT(read_file(path), Not(HasSubstr("after")));
}

TEST_F(Recorder, ARecordInADirectoryTheBbsReadsIsRemoved) {
    const std::string mail = dir_ / "BBS/MSGS/EMAIL";
    testing_support::make_dirs(mail);
    testing_support::make_dirs(dir_ / "BBS/MSGS/GENERAL");
    boot(mail);
    const std::string path = pc::record::record_file();
    ASSERT_FALSE(path.empty());
    const std::string general = pc::dos::dos_path_of_host(dir_ / "BBS/MSGS/GENERAL") + "\\";
    const std::string email = pc::dos::dos_path_of_host(mail) + "\\";
    pc::record::keep_out_of(general, "a message board's");
    EXPECT_TRUE(pc::record::recording()) << "another board's directory is no matter";
    EXPECT_THAT(trouble_, IsEmpty());
    pc::record::keep_out_of(email, "the e-mail board's");
    EXPECT_FALSE(pc::record::recording());
    EXPECT_FALSE(testing_support::host_exists(path));
    ASSERT_EQ(trouble_.size(), 1U);
    EXPECT_THAT(trouble_[0], HasSubstr("is the e-mail board's directory " + email +
                                       ", which the BBS reads: the record was removed"));
    EXPECT_TRUE(std::filesystem::is_empty(mail));
}

}  // namespace

namespace {

// A far end that answers every question a line is asked with a text of its own, and has a
// helper descriptor the test makes readable.
class TellingLine : public pc::line::Line {
public:
    explicit TellingLine(int helper_fd) : helper_fd_(helper_fd) {}
    void write_byte(std::uint8_t) override {}
    bool byte_waiting() const override { return false; }
    std::uint8_t read_byte() override { return 0; }
    void set_dtr_rts(bool, bool) override {}
    pc::line::ModemLines modem_lines() const override { return {true, true, true, false}; }
    void set_format(unsigned, const pc::line::Frame&) override {}
    void service(pc::Micros, bool) override {}
    std::string reached() const override { return "reached the far end"; }
    bool ask_signature() override { return asked_ = true; }
    std::optional<std::string> signature() const override { return "the far end"; }
    void give_back_controls_as_found() override { controls_back_ = true; }
    int helper_fd() const override { return helper_fd_; }
    void helper_ready(pc::Micros) override {
        char b = 0;
        while (read(helper_fd_, &b, 1) == 1) ++helper_wakes_;
    }
    std::string notice() const override { return "reads its lines on a clock"; }

    static bool asked_, controls_back_;
    static int helper_wakes_;

private:
    int helper_fd_;
};
bool TellingLine::asked_ = false, TellingLine::controls_back_ = false;
int TellingLine::helper_wakes_ = 0;

// With a record written, the line the UART is wired to answers as the line behind the
// recorder does: what it reached, the server's signature, its notice, DTR and RTS given
// back as found, and its helper thread's descriptor, which the machine still polls.
TEST(RecordedLine, AnswersEverythingTheLineBehindItDoes) {
    testing_support::TempDir dir;
    int helper[2];
    ASSERT_EQ(pipe2(helper, O_NONBLOCK | O_CLOEXEC), 0);
    pc::line::plug_line(2, [&] { return std::make_unique<TellingLine>(helper[0]); });
    pc::Settings s;
    s.virtual_clock = true;
    s.record_dir = dir.path();
    pc::boot(s);
    ASSERT_NE(pc::record::record_file(), "") << "a record is written";
    pc::line::Line* line = pc::com_line(2);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->reached(), "reached the far end");
    EXPECT_TRUE(line->ask_signature());
    EXPECT_TRUE(TellingLine::asked_);
    EXPECT_EQ(line->signature(), std::optional<std::string>("the far end"));
    EXPECT_EQ(line->notice(), "reads its lines on a clock");
    line->give_back_controls_as_found();
    EXPECT_TRUE(TellingLine::controls_back_);
    EXPECT_EQ(line->helper_fd(), helper[0]);
    ASSERT_EQ(write(helper[1], "x", 1), 1);
    for (int i = 0; i < 100 && TellingLine::helper_wakes_ == 0; ++i) pc::delay_ms(1);
    EXPECT_EQ(TellingLine::helper_wakes_, 1) << "the helper's descriptor is polled";
    pc::machine_shutdown();
    close(helper[0]);
    close(helper[1]);
}

}  // namespace
