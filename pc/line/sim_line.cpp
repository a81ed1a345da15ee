#include "pc/line/sim_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <utility>

namespace pc::line {

namespace {

std::array<SimScript, 4> g_next_scripts;
std::array<SimLine*, 4> g_lines{};

int open_record(const std::string& path) {
    if (path.empty()) return -1;
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
}

void write_all(int fd, const char* data, std::size_t size) {
    while (fd >= 0 && size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

std::string frame_text(const Frame& f) {
    static constexpr char kParity[] = {'N', 'O', 'E', 'M', 'S'};
    return std::to_string(f.data_bits) + kParity[static_cast<int>(f.parity)] +
           std::to_string(f.stop_bits);
}

}  // namespace

SimScript& SimScript::wait_for(std::string_view text) {
    steps_.push_back({Op::wait_for, std::string(text)});
    return *this;
}
SimScript& SimScript::type(std::string_view bytes) {
    steps_.push_back({Op::type, std::string(bytes)});
    return *this;
}
SimScript& SimScript::wait_ms(unsigned ms) {
    steps_.push_back({Op::wait_ms, {}, ms});
    return *this;
}
SimScript& SimScript::dcd(bool up) {
    steps_.push_back({Op::dcd, {}, up});
    return *this;
}
SimScript& SimScript::cts(bool up) {
    steps_.push_back({Op::cts, {}, up});
    return *this;
}
SimScript& SimScript::wait_dtr(bool up) {
    steps_.push_back({Op::wait_dtr, {}, up});
    return *this;
}
SimScript& SimScript::hang_up() {
    steps_.push_back({Op::hang_up, {}, 0});
    return *this;
}
SimScript& SimScript::transcript_to(std::string host_path) {
    transcript_path_ = std::move(host_path);
    return *this;
}
SimScript& SimScript::events_to(std::string host_path) {
    events_path_ = std::move(host_path);
    return *this;
}

void set_sim_script(int port, SimScript script) {
    g_next_scripts.at(static_cast<std::size_t>(port - 1)) = std::move(script);
}

SimLine* sim_line(int port) {
    if (port < 1 || port > 4) return nullptr;
    return g_lines[static_cast<std::size_t>(port - 1)];
}

std::unique_ptr<Line> open_sim_line(int port) {
    const auto index = static_cast<std::size_t>(port - 1);
    auto line = std::make_unique<SimLine>(std::exchange(g_next_scripts[index], SimScript{}));
    g_lines[index] = line.get();
    return line;
}

SimLine::SimLine(SimScript script)
    : script_(std::move(script)),
      transcript_fd_(open_record(script_.transcript_path_)),
      events_fd_(open_record(script_.events_path_)) {}

SimLine::~SimLine() {
    close();
    for (SimLine*& registered : g_lines)
        if (registered == this) registered = nullptr;
}

void SimLine::close() {
    if (transcript_fd_ >= 0) ::close(transcript_fd_);
    if (events_fd_ >= 0) ::close(events_fd_);
    transcript_fd_ = events_fd_ = -1;
}

void SimLine::log_event(const std::string& text) {
    std::string line = std::to_string(now_us() / 1000) + " ms: " + text;
    events_.push_back(line);
    line += '\n';
    write_all(events_fd_, line.data(), line.size());
}

void SimLine::send(std::string_view bytes) {
    rx_.insert(rx_.end(), bytes.begin(), bytes.end());
    changed_ = true;
}

void SimLine::set_dcd(bool up) {
    lines_.dcd = up;
    changed_ = true;
}
void SimLine::set_cts(bool up) {
    lines_.cts = up;
    changed_ = true;
}
void SimLine::set_dsr(bool up) {
    lines_.dsr = up;
    changed_ = true;
}
void SimLine::set_ri(bool on) {
    lines_.ri = on;
    changed_ = true;
}

void SimLine::write_byte(std::uint8_t byte) {
    sent_.push_back(static_cast<char>(byte));
    write_all(transcript_fd_, reinterpret_cast<const char*>(&byte), 1);
    changed_ = true;  // a wait_for may now match
}

std::uint8_t SimLine::read_byte() {
    const std::uint8_t b = rx_.front();
    rx_.pop_front();
    return b;
}

void SimLine::set_dtr_rts(bool dtr, bool rts) {
    if (dtr != dtr_) log_event(dtr ? "DTR on" : "DTR off");
    if (rts != rts_) log_event(rts ? "RTS on" : "RTS off");
    dtr_ = dtr;
    rts_ = rts;
    changed_ = true;
}

void SimLine::set_format(unsigned rate, const Frame& frame) {
    if (rate == rate_ && frame == frame_) return;
    rate_ = rate;
    frame_ = frame;
    log_event("rate " + std::to_string(rate) + " " + frame_text(frame));
}

Micros SimLine::char_time() const {
    const unsigned rate = rate_ == 0 ? 2400 : rate_;
    return (10'000'000 + rate / 2) / rate;
}

Micros SimLine::next_due() const {
    if (changed_) return 0;
    if (script_done()) return kNever;
    const auto& step = script_.steps_[step_];
    if (step.op == SimScript::Op::wait_ms || step.op == SimScript::Op::type)
        return step_started_ ? step_due_ : 0;
    if (step.op == SimScript::Op::wait_for || step.op == SimScript::Op::wait_dtr)
        return kNever;  // moved on by the program's bytes and DTR (changed_)
    return 0;
}

void SimLine::service(Micros now, bool) {
    changed_ = false;
    run_script(now);
}

void SimLine::run_script(Micros now) {
    using Op = SimScript::Op;
    while (!script_done()) {
        const auto& step = script_.steps_[step_];
        switch (step.op) {
            case Op::wait_for: {
                const auto at = sent_.find(step.text, search_from_);
                if (at == std::string::npos) return;
                search_from_ = at + step.text.size();
                break;
            }
            case Op::type:
                if (!step_started_) {
                    step_started_ = true;
                    typed_ = 0;
                    step_due_ = now;
                }
                while (typed_ < step.text.size() && now >= step_due_) {
                    rx_.push_back(static_cast<std::uint8_t>(step.text[typed_++]));
                    step_due_ += char_time();
                }
                if (typed_ < step.text.size() || now < step_due_) return;
                break;
            case Op::wait_ms:
                if (!step_started_) {
                    step_started_ = true;
                    step_due_ = now + static_cast<Micros>(step.value) * 1000;
                }
                if (now < step_due_) return;
                break;
            case Op::dcd: lines_.dcd = step.value != 0; break;
            case Op::cts: lines_.cts = step.value != 0; break;
            case Op::wait_dtr:
                if (dtr_ != (step.value != 0)) return;
                break;
            case Op::hang_up:
                lines_.dcd = false;
                log_event("caller hung up");
                step_ = script_.steps_.size();
                return;
        }
        ++step_;
        step_started_ = false;
    }
}

}  // namespace pc::line
