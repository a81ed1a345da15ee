// What the recorder's parts share: the recorder of a run, which the recording line around
// each port's line tells what happens there.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/devices/devices.h"
#include "pc/line/line.h"
#include "pc/record/record_format.h"

namespace pc::record {

class Recorder;

// The observer of a port's line as it is opened and afterwards: its telnet commands go into
// the record as the port's events.
class PortObserver : public line::LineObserver {
public:
    PortObserver(Recorder& recorder, int port) : recorder_(recorder), port_(port) {}
    void telnet(bool sent, std::uint8_t verb, std::uint8_t option,
                std::string_view value) override;

private:
    Recorder& recorder_;
    int port_;
};

// The record of one run: its file, the events in their order, and the bytes of one port and
// direction that share their times gathered on one line. A device of the machine, so that what waits in its buffer reaches the
// file while the program waits, and the file is closed last at power-down.
class Recorder : public Device {
public:
    // The record of a run in host directory dir, made by start().
    explicit Recorder(const std::string& dir);
    ~Recorder() override;
    // Makes the record's file (once); take_trouble() says why when it cannot.
    void start();

    bool writing() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    // What went wrong and is not told yet, taken.
    std::vector<std::string> take_trouble();

    void port_event(int port, std::string_view kind, std::string args = {});
    void door_event(std::string_view kind, std::string args = {});
    void sent(int port, std::string_view bytes);
    void received(int port, std::uint8_t byte);
    void withhold(bool received, bool on);
    // The record is in host directory host_dir (the DOS directory dos_dir, what it is): it
    // is removed and the recording stops.
    void keep_out_of(const std::string& host_dir, std::string_view dos_dir,
                     std::string_view what);
    PortObserver* observer(int port) { return &observers_[static_cast<std::size_t>(port - 1)]; }

    Micros next_due() const override;
    void service(Micros now, bool readable) override;
    void shutdown() override;
    // The end of the record: what waits is written, and the file closed.
    void finish();

private:
    void event(std::string where, std::string_view kind, std::string args);
    void data(int port, bool is_sent, char byte, bool hidden, std::int64_t machine_ms,
              std::int64_t real_ms);
    void end_run();
    void put_line(const Event& e);
    void write_out();
    void fail(const std::string& why);

    int dir_fd_ = -1;
    int fd_ = -1;
    std::string dir_;
    std::string name_;
    std::string path_;
    std::string out_;  // written lines not handed to the host yet
    Micros unwritten_since_ = kNever;
    Event run_;  // the bytes gathered for one line
    bool in_run_ = false;
    bool withhold_received_ = false;
    bool withhold_sent_ = false;
    std::vector<std::string> trouble_;
    std::array<PortObserver, 4> observers_;
    bool started_ = false;
    bool finished_ = false;
};

// The recording line around a port's line (recording_line.cpp).
std::unique_ptr<line::Line> recording_line(int port, std::unique_ptr<line::Line> line,
                                           Recorder& recorder);

}  // namespace pc::record
