// The call recorder: its file, its events, and the program's calls of record.h.
#include "pc/record/recorder.h"

#include "pc/record/record.h"

#ifndef QUORIX_RECORDER_OUT

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "pc/clock/clock.h"
#include "pc/messages/console_messages.h"
#include "pc/record/recorder_internal.h"

namespace pc::record {

namespace {

// Null when the machine was powered up without a record directory; the calls below then do
// nothing.
std::unique_ptr<Recorder> g_recorder;
TroubleReport g_report;
std::vector<std::string> g_untold;  // trouble nobody has heard of yet
HostDirectory g_host_directory;

// What the recorder could not tell yet goes to whoever listens now.
void tell_trouble() {
    if (g_recorder)
        for (std::string& t : g_recorder->take_trouble()) g_untold.push_back(std::move(t));
    if (!g_report) return;
    // The list is emptied before anyone is called, so a listener that calls mark itself does not
    // get the same lines again. Without a listener they stay in g_untold.
    std::vector<std::string> lines = std::exchange(g_untold, {});
    for (const std::string& line : lines) g_report(line);
}

// Null both without a recorder and with one that is not writing, so callers need a single test.
Recorder* writing() { return g_recorder && g_recorder->writing() ? g_recorder.get() : nullptr; }

std::string com(int port) { return "COM" + std::to_string(port); }

std::int64_t ms(Micros us) { return us / 1000; }

// An event's words on one line of ASCII: a control byte or one from 7Fh up (a screen's name
// from a record, a setting) as \xHH.
std::string one_line(std::string text) {
    // A backslash stays as it is, so a DOS path remains readable, and text that quote has already
    // made printable passes through unchanged.
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F) {
            out += c;
            continue;
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", b);
        out += hex;
    }
    return out;
}

// The record's file name: the DOS clock's date and time and the process, and a count when
// a name is taken already.
std::string file_name(int attempt) {
    const DateTime t = wall_time();
    char name[80];
    std::snprintf(name, sizeof name, "quorix-%04d%02d%02d-%02d%02d%02d-%ld", t.year, t.month,
                  t.day, t.hour, t.minute, t.second, static_cast<long>(getpid()));
    std::string s = name;
    // The first try has no count and the second ends in -2: quorix-19920307-100000-4711.rec, then
    // quorix-19920307-100000-4711-2.rec.
    if (attempt > 0) s += "-" + std::to_string(attempt + 1);
    return s + ".rec";
}

}  // namespace

// ---- The recorder ----

Recorder::Recorder(const std::string& dir)
    : dir_(dir),
      observers_{PortObserver(*this, 1), PortObserver(*this, 2), PortObserver(*this, 3),
                 PortObserver(*this, 4)} {}

// Called for each port that opens. started_ is set before anything can fail, so a directory that
// cannot be used is tried and reported once, not again with the next port.
void Recorder::start() {
    if (started_) return;
    started_ = true;
    const std::string& dir = dir_;
    const std::string setting = "QUORIX_RECORD=" + dir;
    // The directory stays open until the destructor: the file is made and removed relative to it,
    // and keep_out_of compares it with other directories.
    dir_fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd_ < 0) {
        trouble_.push_back(setting + ": " + std::strerror(errno) +
                           ": the call is not recorded");
        return;
    }
    // O_EXCL makes the open fail on a name that exists, so an earlier record is never overwritten.
    // Only that failure is worth another name; any other ends the loop at once.
    for (int attempt = 0; attempt < 10 && fd_ < 0; ++attempt) {
        name_ = file_name(attempt);
        fd_ = ::openat(dir_fd_, name_.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    path_ = dir + (dir.empty() || dir.back() != '/' ? "/" : "") + name_;
    if (fd_ < 0) {
        trouble_.push_back(setting + ": cannot make " + name_ + " there (" +
                           std::strerror(errno) + "): the call is not recorded");
        return;
    }
    // The mode whatever the umask leaves: the record holds callers' names and numbers.
    fchmod(fd_, 0600);
    const DateTime t = wall_time();
    char started[96];
    std::snprintf(started, sizeof started, "# started %04d-%02d-%02d %02d:%02d:%02d by process %ld",
                  t.year, t.month, t.day, t.hour, t.minute, t.second, static_cast<long>(getpid()));
    // The heading only goes into the buffer here. Its first line must be kRecordMagic exactly, as
    // parse_record accepts nothing else there.
    out_ = std::string(kRecordMagic) + "\n" +
           "# Quorix call record: one event a line: machine ms, real ms (from power-up), "
           "where, what\n" +
           started + "\n";
    // Starts the wait that next_due measures, so the heading reaches the file even if no event
    // follows.
    unwritten_since_ = now_us();
}

// Writes nothing: lines still in the buffer are lost unless finish ran before.
Recorder::~Recorder() {
    if (fd_ >= 0) ::close(fd_);
    if (dir_fd_ >= 0) ::close(dir_fd_);
}

std::vector<std::string> Recorder::take_trouble() { return std::exchange(trouble_, {}); }

// Needs an open fd_. With fd_ at -1 the other methods add nothing more, and both the buffer and
// the bytes gathered are dropped.
void Recorder::fail(const std::string& why) {
    trouble_.push_back("QUORIX_RECORD: " + path_ + " " + why +
                       ": the rest of the call is not recorded");
    ::close(fd_);
    fd_ = -1;
    out_.clear();
    in_run_ = false;
}

void Recorder::write_out() {
    std::size_t done = 0;
    while (fd_ >= 0 && done < out_.size()) {
        const ssize_t n = ::write(fd_, out_.data() + done, out_.size() - done);
        // A signal came before anything was written, so the same bytes are tried again.
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes written counts as a failure too, or the loop could go round without end.
        if (n <= 0) {
            fail(std::string("could not be written (") +
                 (n < 0 ? std::strerror(errno) : "nothing written") + ")");
            return;
        }
        // write may take only part of the buffer; the next round goes on from there.
        done += static_cast<std::size_t>(n);
    }
    out_.clear();
    unwritten_since_ = kNever;
}

void Recorder::put_line(const Event& e) {
    if (fd_ < 0) return;
    // Only the first line into an empty buffer sets the time, so the wait counts from the oldest
    // line and later ones cannot put it off.
    if (out_.empty()) unwritten_since_ = now_us();
    out_ += event_line(e);
    out_ += '\n';
    if (out_.size() >= 16 * 1024) write_out();
}

// Bytes gathered in run_ are not in out_ yet; this turns them into a line. It has to come before
// any other event is put, or the record would be out of order.
void Recorder::end_run() {
    if (!in_run_) return;
    in_run_ = false;
    put_line(run_);
}

// A byte onto the line of bytes gathered: a new line when its port, direction or times
// differ from the one before.
void Recorder::data(int port, bool is_sent, char byte, bool hidden, std::int64_t machine_ms,
                    std::int64_t real_ms) {
    const std::string_view kind = is_sent ? kind::sent : kind::received;
    // The modem's "\r\nOK\r\n" arrives as six calls; with equal times they become one rx line,
    // while a byte a millisecond later begins another.
    if (in_run_ && (run_.port() != port || run_.kind != kind || run_.machine_ms != machine_ms ||
                    run_.real_ms != real_ms))
        end_run();
    if (!in_run_) {
        run_ = Event{};
        run_.machine_ms = machine_ms;
        run_.real_ms = real_ms;
        run_.where = com(port);
        run_.kind = std::string(kind);
        in_run_ = true;
    }
    // A withheld byte is replaced by 0 before it is stored, so its value is in neither run_ nor
    // the file; the flag makes quote write it as \*.
    run_.bytes += hidden ? '\0' : byte;
    run_.hidden.push_back(hidden);
}

void Recorder::event(std::string where, std::string_view kind, std::string args) {
    if (fd_ < 0) return;
    // The bytes gathered came before this event, so their line, with its own times, goes first.
    end_run();
    const clock::Times t = clock::times();
    Event e;
    e.machine_ms = ms(t.machine);
    e.real_ms = ms(t.real);
    e.where = std::move(where);
    e.kind = std::string(kind);
    e.args = one_line(std::move(args));
    put_line(e);
}

void Recorder::port_event(int port, std::string_view kind, std::string args) {
    event(com(port), kind, std::move(args));
}

// The program's steps are written to the file at once, and with them everything buffered before,
// so the file is complete up to the last step.
void Recorder::door_event(std::string_view kind, std::string args) {
    event(std::string(kDoor), kind, std::move(args));
    write_out();
}

void Recorder::sent(int port, std::string_view bytes) {
    if (fd_ < 0) return;
    // One reading of the clock for all the bytes, so that they share a line.
    const clock::Times t = clock::times();
    for (const char b : bytes) data(port, true, b, withhold_sent_, ms(t.machine), ms(t.real));
}

void Recorder::received(int port, std::uint8_t byte) {
    if (fd_ < 0) return;
    const clock::Times t = clock::times();
    data(port, false, static_cast<char>(byte), withhold_received_, ms(t.machine), ms(t.real));
}

// A call that changes nothing leaves no mark. Otherwise the mark goes out first, which also ends
// the run of bytes, and only bytes that come after the change take the new flag.
void Recorder::withhold(bool received, bool on) {
    bool& flag = received ? withhold_received_ : withhold_sent_;
    if (on == flag) return;
    door_event(received ? "withhold" : "withhold-sent", on ? "on" : "off");
    flag = on;
}

void Recorder::keep_out_of(const std::string& host_dir, std::string_view dos_dir,
                           std::string_view what) {
    if (fd_ < 0 || host_dir.empty()) return;
    struct stat ours {};
    struct stat theirs {};
    if (fstat(dir_fd_, &ours) != 0 || stat(host_dir.c_str(), &theirs) != 0) return;
    // Device and inode say whether it is the same directory, so another spelling of the path or a
    // symbolic link to it is recognised as well.
    if (ours.st_dev != theirs.st_dev || ours.st_ino != theirs.st_ino) return;
    ::close(fd_);
    fd_ = -1;
    // What was not written yet is dropped too, and the file is then removed by its name within the
    // open directory.
    out_.clear();
    in_run_ = false;
    const bool removed = ::unlinkat(dir_fd_, name_.c_str(), 0) == 0;
    trouble_.push_back("QUORIX_RECORD=" + dir_ + " is " + std::string(what) + " directory " +
                       std::string(dos_dir) + ", which the BBS reads: " +
                       (removed ? "the record was removed" : "the record could not be removed") +
                       " and the call is not recorded");
}

// Counted in microseconds: a buffer begun at 1000000 is due at 1250000. An empty one gives kNever.
Micros Recorder::next_due() const {
    // What waits in the buffer reaches the file a quarter of a second after it came.
    return unwritten_since_ == kNever ? kNever : unwritten_since_ + 250'000;
}

void Recorder::service(Micros now, bool) {
    if (now >= next_due()) write_out();
}

// The gathered bytes go in before the closing comment. Either step may fail and close the file
// through fail, which is why fd_ is tested twice.
void Recorder::finish() {
    if (finished_) return;
    finished_ = true;
    end_run();
    if (fd_ >= 0) {
        out_ += "# end of the record\n";
        write_out();
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// finish comes first, because its last write can add trouble that must be told as well.
void Recorder::shutdown() {
    finish();
    for (std::string& t : take_trouble()) g_untold.push_back(std::move(t));
    // Nobody is left to hear it: the sysop reads it on standard error.
    for (const std::string& t : std::exchange(g_untold, {})) program_message(t);
}

void PortObserver::telnet(bool sent, std::uint8_t verb, std::uint8_t option,
                          std::string_view value) {
    recorder_.port_event(port_, sent ? kind::telnet_sent : kind::telnet_received,
                         telnet_words(verb, option, value));
}

// ---- The machine's side ----

void power_up(const std::string& dir) {
    // The old recorder is detached while it still exists, since the device list was given its bare
    // address; finish then writes out its rest before it is destroyed.
    if (g_recorder) {
        detach_device(g_recorder.get());
        g_recorder->finish();
        g_recorder.reset();
    }
    g_report = nullptr;
    g_untold.clear();
    if (dir.empty()) return;
    // Only the object is made here; the file waits for start, which opening calls.
    g_recorder = std::make_unique<Recorder>(dir);
    attach_device(g_recorder.get());
}

void set_host_directory_lookup(HostDirectory lookup) { g_host_directory = std::move(lookup); }

line::LineObserver* opening(int port, const std::string& setting) {
    // The record is made with the first port's line: a program without one (the editor)
    // makes none.
    if (g_recorder) g_recorder->start();
    // Asked after start, which may have failed; the port then gets no observer.
    Recorder* r = writing();
    if (r == nullptr) return nullptr;
    r->port_event(port, kind::open, setting);
    return r->observer(port);
}

void open_failed(int port, const std::string& why) {
    // quote escapes the reason's backslashes and quotes, so unquote can give it back exactly.
    if (Recorder* r = writing()) r->port_event(port, kind::failed, quote(why));
}

// Takes the line over and returns one for the caller to own: the same line when nothing is
// recorded, else what recording_line makes of it. The "opened" event is put first, ahead of
// anything recorded through the new line.
std::unique_ptr<line::Line> wired(int port, std::unique_ptr<line::Line> line) {
    Recorder* r = writing();
    if (r == nullptr) return line;
    r->port_event(port, kind::opened);
    return recording_line(port, std::move(line), *r);
}

std::string record_file() {
    const Recorder* r = writing();
    return r != nullptr ? r->path() : std::string();
}

// ---- The program's side ----

bool recording() { return writing() != nullptr; }

// Trouble is told before the step and again after it, because door_event writes to the file at
// once and that write may be the one that fails.
void mark(std::string_view kind, std::string_view text) {
    tell_trouble();
    if (Recorder* r = writing()) r->door_event(kind, std::string(text));
    tell_trouble();
}

void withhold_received(bool on) {
    if (Recorder* r = writing()) r->withhold(true, on);
}

void withhold_sent(bool on) {
    if (Recorder* r = writing()) r->withhold(false, on);
}

void keep_out_of(std::string_view dos_directory, std::string_view what) {
    Recorder* r = writing();
    // Without a lookup no DOS directory can be turned into one of the host's, so nothing is
    // compared.
    if (r == nullptr || !g_host_directory || dos_directory.empty()) return;
    r->keep_out_of(g_host_directory(dos_directory), dos_directory, what);
    tell_trouble();
}

void report_trouble_to(TroubleReport report) {
    // The new listener must be in place before tell_trouble runs, which hands it all that has
    // waited; an empty one leaves the trouble kept.
    g_report = std::move(report);
    tell_trouble();
}

}  // namespace pc::record

#else  // QUORIX_RECORDER_OUT: the recorder compiled out

namespace pc::record {

void power_up(const std::string&) {}
void set_host_directory_lookup(HostDirectory) {}
line::LineObserver* opening(int, const std::string&) { return nullptr; }
void open_failed(int, const std::string&) {}
// The line has to come back unchanged, as the port goes on using it.
std::unique_ptr<line::Line> wired(int, std::unique_ptr<line::Line> line) { return line; }
std::string record_file() { return {}; }
bool recording() { return false; }
void mark(std::string_view, std::string_view) {}
void withhold_received(bool) {}
void withhold_sent(bool) {}
void keep_out_of(std::string_view, std::string_view) {}
void report_trouble_to(TroubleReport) {}

}  // namespace pc::record

#endif
