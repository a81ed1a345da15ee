#include "sim/sim_line.h"

#include <array>
#include <cstdio>
#include <utility>

namespace sim {

using pc::now_us;

namespace {

std::array<SimLine*, 4> g_lines{};

// A record file, written through (unbuffered), so a parent reads what a child wrote
// before it ended with _exit; "e" keeps it from programs the child starts.
std::FILE* open_record(const std::string& path) {
    if (path.empty()) return nullptr;
    std::FILE* f = std::fopen(path.c_str(), "we");
    if (f != nullptr) std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

void write_all(std::FILE* f, const char* data, std::size_t size) {
    if (f != nullptr) std::fwrite(data, 1, size, f);
}

}  // namespace

void wire_sim_line(int port, CallScript script, SimRecords records) {
    // The line is made at power-up, after the clock has been reset: the call starts there.
    pc::line::plug_line(port,
                        [port, script = std::move(script), records = std::move(records)]() mutable {
                            auto line = std::make_unique<SimLine>(std::move(script), records);
                            g_lines[static_cast<std::size_t>(port - 1)] = line.get();
                            return std::unique_ptr<Line>(std::move(line));
                        });
}

SimLine* sim_line(int port) {
    if (port < 1 || port > 4) return nullptr;
    return g_lines[static_cast<std::size_t>(port - 1)];
}

SimLine::SimLine(CallScript script, const SimRecords& records)
    : QueuedLine(pc::line::ReceiveQueue::kUnbounded),
      transcript_(open_record(records.transcript_path)),
      events_file_(open_record(records.events_path)),
      modem_(
          std::move(script), [this](Micros at, const std::string& text) { log_event(at, text); },
          false) {
    modem_.start(now_us());
    take_output();
}

SimLine::~SimLine() {
    close();
    for (SimLine*& registered : g_lines)
        if (registered == this) registered = nullptr;
}

void SimLine::close() {
    if (transcript_ != nullptr) std::fclose(transcript_);
    if (events_file_ != nullptr) std::fclose(events_file_);
    transcript_ = events_file_ = nullptr;
}

void SimLine::log_event(Micros at, const std::string& text) {
    std::string line = std::to_string(at / 1000) + " ms: " + text;
    events_.push_back(line);
    line += '\n';
    write_all(events_file_, line.data(), line.size());
}

// What the modem and the caller sent goes to the receive side, for the UART to take at
// the line rate.
void SimLine::take_output() {
    std::string& out = modem_.to_program();
    if (out.empty()) return;
    rx_.put(out);
    out.clear();
}

void SimLine::send(std::string_view bytes) {
    rx_.put(bytes);
    changed_ = true;
}

void SimLine::move_line(void (HayesModem::*set)(Micros, bool), bool up) {
    (modem_.*set)(now_us(), up);
    changed_ = true;
}
void SimLine::set_dcd(bool up) { move_line(&HayesModem::set_dcd, up); }
void SimLine::set_cts(bool up) { move_line(&HayesModem::set_cts, up); }
void SimLine::set_dsr(bool up) { move_line(&HayesModem::set_dsr, up); }
void SimLine::set_ri(bool on) { move_line(&HayesModem::set_ri, on); }

void SimLine::write_byte(std::uint8_t byte) { put(byte); }

void SimLine::put(std::uint8_t byte) {
    sent_.push_back(static_cast<char>(byte));
    write_all(transcript_, reinterpret_cast<const char*>(&byte), 1);
    modem_.from_program(now_us(), byte);
    take_output();
}

void SimLine::set_dtr_rts(bool dtr, bool rts) {
    modem_.set_dtr_rts(now_us(), dtr, rts);
    take_output();
    changed_ = true;
}

void SimLine::set_format(unsigned rate, const Frame& frame) {
    modem_.set_format(now_us(), rate, frame);
}

Micros SimLine::next_due() const { return changed_ ? 0 : modem_.next_due(); }

void SimLine::service(Micros now, bool) {
    changed_ = false;
    modem_.advance(now);
    take_output();
}

// ---- Lent to a child program ----

std::unique_ptr<LineLoan> SimLine::lend(std::string* error) {
    return pc::line::LinePump::open(*this, error);
}

void SimLine::pump_send(std::string_view bytes) {
    for (const char c : bytes) put(static_cast<std::uint8_t>(c));
}

void SimLine::pump_receive(Micros now, std::size_t room, std::string* received) {
    service(now, false);
    // The bytes the UART had not taken yet come first.
    rx_.hand_over(received, room);
}

void SimLine::pump_end() {
    service(now_us(), false);
    rx_.clear();
}

}  // namespace sim
