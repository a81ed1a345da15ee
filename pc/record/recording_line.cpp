// The recording line: stands between a UART and the line it is wired to, passes everything
// on, and tells the recorder what passes: the bytes both ways as the UART hands them over and
// takes them, DTR and RTS and the rate and frame as the UART sets them, the modem lines as
// the UART reads them, the line's trouble, and its loan to a program. The line itself is left
// as it is (its own talk, a network serial port's telnet commands, the recorder hears
// through the observer it was opened with).
#include <optional>
#include <string>
#include <utility>

#include "pc/record/recorder_internal.h"

namespace pc::record {

namespace {

std::string on_off(bool on) { return on ? "on" : "off"; }

std::string frame_text(unsigned rate, const line::Frame& f) {
    constexpr char kParity[] = {'N', 'O', 'E', 'M', 'S'};
    return std::to_string(rate) + " " + std::to_string(f.data_bits) +
           kParity[static_cast<int>(f.parity)] + std::to_string(f.stop_bits);
}

std::string lines_text(const line::ModemLines& m) {
    std::string s;
    for (const auto& [up, word] : {std::pair{m.dcd, "DCD"}, std::pair{m.cts, "CTS"},
                                   std::pair{m.dsr, "DSR"}, std::pair{m.ri, "RI"}}) {
        if (!up) continue;
        if (!s.empty()) s += ' ';
        s += word;
    }
    return s.empty() ? "none" : s;
}

// The loan of the line to a program, told when the program gives it back.
class RecordedLoan : public line::LineLoan {
public:
    RecordedLoan(std::unique_ptr<line::LineLoan> loan, Recorder& recorder, int port)
        : loan_(std::move(loan)), recorder_(recorder), port_(port) {}
    int child_fd() const override { return loan_->child_fd(); }
    void child_started() override { loan_->child_started(); }
    void wait_fds(std::vector<WaitFd>* fds) const override { loan_->wait_fds(fds); }
    Micros next_due() const override { return loan_->next_due(); }
    void service(Micros now) override { loan_->service(now); }
    void child_ended() override {
        loan_->child_ended();
        recorder_.port_event(port_, kind::back);
    }

private:
    std::unique_ptr<line::LineLoan> loan_;
    Recorder& recorder_;
    int port_;
};

class RecordingLine : public line::Line {
public:
    RecordingLine(int port, std::unique_ptr<line::Line> line, Recorder& recorder)
        : port_(port), line_(std::move(line)), recorder_(recorder) {
        lines_ = line_->modem_lines();
        recorder_.port_event(port_, kind::lines, lines_text(lines_));
        trouble_ = line_->trouble();
        if (!trouble_.empty()) recorder_.port_event(port_, kind::trouble, quote(trouble_));
    }

    void write_byte(std::uint8_t byte) override {
        const char c = static_cast<char>(byte);
        recorder_.sent(port_, std::string_view(&c, 1));
        line_->write_byte(byte);
    }
    void write_bytes(std::string_view bytes) override {
        recorder_.sent(port_, bytes);
        line_->write_bytes(bytes);
    }
    bool paces_itself() const override { return line_->paces_itself(); }
    bool byte_waiting() const override { return line_->byte_waiting(); }
    std::uint8_t read_byte() override {
        const std::uint8_t byte = line_->read_byte();
        recorder_.received(port_, byte);
        return byte;
    }

    void set_dtr_rts(bool dtr, bool rts) override {
        if (!controls_told_ || dtr != dtr_) recorder_.port_event(port_, kind::dtr, on_off(dtr));
        if (!controls_told_ || rts != rts_) recorder_.port_event(port_, kind::rts, on_off(rts));
        controls_told_ = true;
        dtr_ = dtr;
        rts_ = rts;
        line_->set_dtr_rts(dtr, rts);
    }
    line::ModemLines modem_lines() const override {
        const line::ModemLines m = line_->modem_lines();
        if (m != lines_) tell_lines(m);
        return m;
    }
    void set_format(unsigned rate, const line::Frame& frame) override {
        recorder_.port_event(port_, kind::format, frame_text(rate, frame));
        line_->set_format(rate, frame);
    }
    std::uint64_t overruns() const override { return line_->overruns(); }
    std::string trouble() const override { return line_->trouble(); }
    std::string reached() const override { return line_->reached(); }
    bool ask_signature() override { return line_->ask_signature(); }
    std::optional<std::string> signature() const override { return line_->signature(); }
    void give_back_controls_as_found() override { line_->give_back_controls_as_found(); }

    int wait_fd() const override { return line_->wait_fd(); }
    short wait_events() const override { return line_->wait_events(); }
    Micros next_due() const override { return line_->next_due(); }
    void service(Micros now, bool readable) override {
        line_->service(now, readable);
        tell_trouble();
    }
    int helper_fd() const override { return line_->helper_fd(); }
    void helper_ready(Micros now) override {
        line_->helper_ready(now);
        tell_trouble();
    }
    std::string notice() const override { return line_->notice(); }
    void close() override {
        recorder_.port_event(port_, kind::close);
        line_->close();
    }
    std::unique_ptr<line::LineLoan> lend(std::string* error) override {
        std::unique_ptr<line::LineLoan> loan = line_->lend(error);
        if (!loan) {
            recorder_.port_event(port_, kind::lend_failed, quote(*error));
            return loan;
        }
        recorder_.port_event(port_, kind::lent);
        return std::make_unique<RecordedLoan>(std::move(loan), recorder_, port_);
    }

private:
    // The line's own trouble, when it has new trouble to tell.
    void tell_trouble() {
        if (std::string t = line_->trouble(); t != trouble_) {
            trouble_ = std::move(t);
            if (!trouble_.empty()) recorder_.port_event(port_, kind::trouble, quote(trouble_));
        }
    }
    // The modem lines moved: one event for each line that changed.
    void tell_lines(const line::ModemLines& m) const {
        const std::pair<bool, bool> changes[] = {
            {lines_.dcd, m.dcd}, {lines_.cts, m.cts}, {lines_.dsr, m.dsr}, {lines_.ri, m.ri}};
        for (std::size_t i = 0; i < 4; ++i)
            if (changes[i].first != changes[i].second)
                recorder_.port_event(port_, kModemLineWords[i], on_off(changes[i].second));
        lines_ = m;
    }

    int port_;
    std::unique_ptr<line::Line> line_;
    Recorder& recorder_;
    mutable line::ModemLines lines_;
    bool controls_told_ = false;
    bool dtr_ = false;
    bool rts_ = false;
    std::string trouble_;
};

}  // namespace

std::unique_ptr<line::Line> recording_line(int port, std::unique_ptr<line::Line> line,
                                           Recorder& recorder) {
    return std::make_unique<RecordingLine>(port, std::move(line), recorder);
}

}  // namespace pc::record
