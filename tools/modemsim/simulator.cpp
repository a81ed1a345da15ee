#include "tools/modemsim/simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/line/fd_stream.h"
#include "pc/line/telnet_codec.h"
#include "quorix_version.h"
#include "sim/hayes_modem.h"
#include "tools/modemsim/caller_terminal.h"
#include "tools/modemsim/server_parts.h"
#include "tools/modemsim/zmodem_watch.h"

namespace modemsim {

using namespace pc::line::telnet;
using pc::Micros;
using pc::line::TelnetCodec;

namespace {

// What the server answers a client's SIGNATURE with.
constexpr const char* kSignatureText = "modemsim " QUORIX_VERSION;

// A program the caller runs, on one end of a socket pair.
struct RunningProgram {
    pid_t pid = -1;
    pc::line::FdStream stream;
    std::string out;

    explicit RunningProgram(int fd) : stream(fd) {}
};

// Starts the command with the socket's other end as its standard input and output.
std::unique_ptr<RunningProgram> start_program(const std::string& command, std::string* error) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        *error = std::string("socketpair: ") + std::strerror(errno);
        return nullptr;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        *error = std::string("fork: ") + std::strerror(errno);
        close(pair[0]);
        close(pair[1]);
        return nullptr;
    }
    if (pid == 0) {
        dup2(pair[1], STDIN_FILENO);
        dup2(pair[1], STDOUT_FILENO);
        signal(SIGPIPE, SIG_DFL);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pair[1]);
    fcntl(pair[0], F_SETFL, fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    auto program = std::make_unique<RunningProgram>(pair[0]);
    program->pid = pid;
    return program;
}

std::string ending_of(int status) {
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

}  // namespace

struct Simulator::State {
    sim::CallScript script;
    std::vector<CallerProgram> programs;
    std::function<void(const std::string&)> log;
    Micros origin = monotonic_us();
    int listener = -1;
    std::string waiting;

    // The call.
    pc::line::FdStream* stream = nullptr;
    TelnetCodec codec;
    std::string in;
    Micros give_up = 0;  // the script's timeout
    // The caller's steps in parts: one before each program the caller runs, one after the
    // last; each part has its own modem model (part: the one playing now).
    std::vector<sim::CallScript> parts;
    std::size_t part = 0;
    std::unique_ptr<sim::HayesModem> modem;
    std::unique_ptr<RunningProgram> program;  // the caller's program while it runs
    bool program_failed = false;
    bool dtr = false, rts = false;
    unsigned rate = 0;
    pc::line::Frame frame;
    ModemStateTeller teller;
    bool plain = false;  // a plain TCP port: no telnet, no RFC 2217

    // The caller at a terminal (attach_terminal).
    int term_in = -1, term_out = -1;
    bool at_terminal = false;  // the script is done: the terminal is the caller
    bool told_online = true;   // whether the terminal was last told the caller is on line
    CallerTerminal terminal;   // what the door's bytes show as
    std::string screen;        // for the terminal, not written yet
    // The terminal's own rz: none, running (it has the line), or ending (the session is
    // over and rz is about to end; the door's bytes are held for the screen until it has,
    // so that the note of its end comes before them, for at most kReceiverEnds).
    enum class Download { none, running, ending };
    Download download = Download::none;
    ZmodemWatch zmodem;
    std::string held;  // for the terminal, after the session and before rz has ended
    Micros session_over_at = 0;
    static constexpr Micros kReceiverEnds = 2'000'000;

    void tell_terminal(const char* text) {
        screen += "\r\n\x1b[0m--- modemsim: ";
        screen += text;
        screen += " ---\r\n";
    }

    // Writes what is due on the caller's terminal; the door's output is small and the
    // terminal local, so a blocking write is fine.
    void flush_terminal() {
        std::size_t done = 0;
        while (done < screen.size()) {
            const ssize_t n = write(term_out, screen.data() + done, screen.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        screen.clear();
    }

    // The keys the caller typed: ASCII goes to the door while on line, Ctrl-] hangs up.
    void keys(Micros at) {
        char buf[256];
        const ssize_t n = read(term_in, buf, sizeof buf);
        if (n <= 0) {
            if (n == 0 || (errno != EINTR && errno != EAGAIN)) term_in = -1;  // no more keys
            return;
        }
        if (!at_terminal || !modem->online() || download == Download::running) return;
        std::string typed;
        for (ssize_t i = 0; i < n; ++i) {
            const auto c = static_cast<unsigned char>(buf[i]);
            if (c == 0x1D) {
                modem->caller_hangs_up(at);
                break;
            }
            if (c < 0x80) typed += static_cast<char>(c);
        }
        if (!typed.empty()) send_data(typed);
    }

    // A ZMODEM session starting on the caller's line: as a terminal program does, the
    // terminal's side starts rz, which gets the session's bytes from its first header on;
    // true when it has started.
    bool start_download(const std::string& session) {
        std::string error;
        program = start_program("exec rz -y", &error);
        if (!program) {
            tell_terminal(("a ZMODEM download starts, but rz cannot run: " + error).c_str());
            return false;
        }
        download = Download::running;
        tell_terminal("a ZMODEM download starts: rz receives it");
        flush_terminal();
        note(now(), "caller's terminal runs rz for a ZMODEM download");
        program->stream.write(session);
        return true;
    }

    // The door's bytes while the terminal's rz has the line: rz's up to the session's end,
    // and what follows the caller's again (*after).
    void to_receiver(Micros at, const std::string& bytes, std::string* after) {
        std::string session;
        if (!zmodem.ends_in(bytes, &session, after)) {
            program->stream.write(bytes);
            return;
        }
        program->stream.write(session);
        download = Download::ending;
        session_over_at = at;
        note(at, "the ZMODEM session is over: the terminal shows the door again");
    }

    bool holding_for_rz() const {
        return download == Download::ending && now() < session_over_at + kReceiverEnds;
    }

    void release_held() {
        screen += held;
        held.clear();
    }

    // Bytes the door sent for the caller: to the modem (the caller's screen, or commands
    // while off line), and on the terminal while the caller there is on line. A ZMODEM
    // session starting in them goes to the terminal's rz.
    void to_caller(Micros at, std::string_view bytes) {
        std::string shown, session;
        if (at_terminal && download == Download::none && modem->online() &&
            zmodem.starts_in(bytes, &shown, &session)) {
            to_modem_and_screen(at, shown);
            if (start_download(session)) return;
            bytes.remove_prefix(shown.size());
        }
        to_modem_and_screen(at, bytes);
    }

    void to_modem_and_screen(Micros at, std::string_view bytes) {
        for (const char c : bytes) {
            if (at_terminal && modem->online())
                (holding_for_rz() ? held : screen) += terminal.show(std::string_view(&c, 1));
            modem->from_program(at, static_cast<std::uint8_t>(c));
        }
    }

    // Tells the terminal when the caller goes off line or comes back.
    void watch_online() {
        if (!at_terminal || modem->online() == told_online) return;
        told_online = modem->online();
        tell_terminal(told_online ? "the phone rang and you answered: on line with the BBS"
                                  : "the line is hung up; wait for the BBS to call you back");
    }

    Micros now() const { return monotonic_us() - origin; }

    void note(Micros at, const std::string& text) { log(stamped(at, text)); }

    // The modem lines, when the client speaks COM-PORT-OPTION: on a change, or always.
    void tell_modem_state(bool always) { teller.tell(codec, modem->lines(), always); }

    // Data for the client: telnet-encoded, or as it is on a plain port.
    void send_data(std::string_view bytes) {
        if (plain)
            stream->write(bytes);
        else
            codec.send_data(bytes);
    }

    // Moves what the modem (or the caller's program) has for the program, and the modem
    // state, onto the wire.
    void pump() {
        tell_modem_state(false);
        std::string& out = modem->to_program();
        if (!out.empty()) {
            send_data(out);
            out.clear();
        }
        if (program) {
            program->out.clear();
            program->stream.read(&program->out);
            if (!program->out.empty()) send_data(program->out);
        }
        if (!codec.output().empty()) {
            stream->write(codec.output());
            codec.clear_output();
        }
    }

    void com_port(Micros at, std::uint8_t command, const std::string& value) {
        const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(value[i]); };
        switch (command) {
            case kSetBaudRate:
                if (value.size() == 4) {
                    const unsigned r = (unsigned{byte(0)} << 24) | (unsigned{byte(1)} << 16) |
                                       (unsigned{byte(2)} << 8) | byte(3);
                    if (r != 0) rate = r;
                }
                break;
            case kSetDataSize:
                if (!value.empty() && byte(0) >= 5 && byte(0) <= 8) frame.data_bits = byte(0);
                break;
            case kSetParity:
                if (!value.empty() && byte(0) >= 1 && byte(0) <= 5)
                    frame.parity = static_cast<pc::line::Parity>(byte(0) - 1);
                break;
            case kSetStopSize:
                if (!value.empty() && (byte(0) == 1 || byte(0) == 2)) frame.stop_bits = byte(0);
                break;
            case kSetControl:
                if (value.empty()) break;
                if (byte(0) == kDtrOn || byte(0) == kDtrOff) dtr = byte(0) == kDtrOn;
                if (byte(0) == kRtsOn || byte(0) == kRtsOff) rts = byte(0) == kRtsOn;
                modem->set_dtr_rts(at, dtr, rts);
                break;
            case kSignature:  // the client asks who the server is
                note(at, "signature asked");
                codec.send_com_port(kSignature + kServerOffset, kSignatureText);
                return;
            case kNotifyModemState:  // a client's poll of the modem state
                tell_modem_state(true);
                return;
            case kSetModemStateMask:
                if (!value.empty()) teller.set_mask(byte(0));
                codec.send_com_port(command + kServerOffset, value);
                tell_modem_state(true);
                return;
            default: break;
        }
        if (command >= kSetBaudRate && command <= kSetStopSize && rate != 0)
            modem->set_format(at, rate, frame);
        codec.send_com_port(command + kServerOffset, value);
    }

    // The client's data: the caller's screen, the program the caller runs, or the
    // terminal's rz during a download.
    void take_data(Micros at, std::string_view bytes) {
        if (program && download == Download::none) {
            program->stream.write(bytes);  // the caller's screen is the program's
            return;
        }
        if (download == Download::running) {
            std::string after;
            to_receiver(at, std::string(bytes), &after);
            to_caller(at, after);
        } else {
            to_caller(at, bytes);
        }
    }

    // What the client's stream holds, as the codec finds it.
    struct Taker : TelnetCodec::Receiver {
        State& state;
        Micros at;
        Taker(State& s, Micros when) : state(s), at(when) {}
        void data(std::string_view bytes) override { state.take_data(at, bytes); }
        void option(TelnetCodec::Side side, std::uint8_t code, bool on) override {
            if (on && side == TelnetCodec::Side::remote && code == kComPort)
                state.tell_modem_state(true);
        }
        void com_port(std::uint8_t command, std::string_view value) override {
            state.com_port(at, command, std::string(value));
        }
    };

    // Reads what the client sent; false when it has closed the connection.
    bool receive() {
        in.clear();
        const bool open = stream->read(&in);
        if (plain) {
            take_data(now(), in);
            return open;
        }
        Taker taker(*this, now());
        codec.decode(in, taker);
        return open;
    }

    // ---- The steps of a call ----

    // Waits for the program to connect; the connection, or -1 when the script's timeout
    // came first.
    int wait_for_call() {
        const int conn = accept_call(&listener, [this] { return now(); }, give_up);
        if (conn < 0) {
            note(now(), "timeout: no call");
            waiting = script.steps.empty() ? "" : describe(script.steps.front());
        }
        return conn;
    }

    // The script cut into its parts, one before each program the caller runs and one after
    // the last. Each part's modem model goes on where the one before stopped; the timed
    // modem-line changes count from the connection, in the first part.
    void cut_into_parts() {
        parts.clear();
        std::size_t from = 0;
        for (std::size_t k = 0; k <= programs.size(); ++k) {
            const std::size_t to = k < programs.size()
                                       ? std::min(programs[k].after_steps, script.steps.size())
                                       : script.steps.size();
            sim::CallScript cut = script;
            cut.steps.assign(
                script.steps.begin() + static_cast<std::ptrdiff_t>(from),
                script.steps.begin() + static_cast<std::ptrdiff_t>(std::max(from, to)));
            if (k > 0) cut.timed.clear();
            parts.push_back(std::move(cut));
            from = std::max(from, to);
        }
        part = 0;
    }

    void new_modem(const sim::CallScript& steps) {
        modem = std::make_unique<sim::HayesModem>(
            steps, [this](Micros at, const std::string& text) { note(at, text); });
    }

    // The program is on line: the modem model of the first part answers, and the server
    // greets with the options it speaks.
    void answer_call(pc::line::FdStream* connection) {
        cut_into_parts();
        new_modem(parts[0]);
        stream = connection;
        note(now(), plain ? "connected (plain TCP: no RFC 2217)" : "connected");
        if (plain) {
            // The bridge's tty has DTR up, and nobody can drop it.
            dtr = rts = true;
            modem->start(now());
            modem->set_dtr_rts(now(), dtr, rts);
            return;
        }
        greet(codec);
        modem->start(now());
    }

    // The next part of the caller's steps, on line where the last one left the call.
    void next_part(Micros at) {
        modem->end(at);
        new_modem(parts[++part]);
        modem->start(at);
        modem->set_dtr_rts(at, dtr, rts);
        if (rate != 0) modem->set_format(at, rate, frame);
    }

    // Once the steps before a program are done, the caller runs it.
    void start_callers_program(Micros at) {
        if (program || part >= programs.size() || !modem->script_done()) return;
        const CallerProgram& p = programs[part];
        std::string error;
        program = start_program(p.command, &error);
        if (program) {
            note(at, "caller runs: " + p.command);
        } else {
            note(at, "caller cannot run " + p.command + ": " + error);
            program_failed = true;
            next_part(at);
        }
    }

    // Once the whole script and every program are done, the terminal is the caller.
    void hand_over_to_terminal() {
        if (term_out < 0 || at_terminal || program || part != programs.size() ||
            !modem->script_done())
            return;
        at_terminal = true;
        told_online = modem->online();
        tell_terminal(told_online ? "you are the caller, on line with the BBS; Ctrl-] hangs up"
                                  : "you are the caller; the line is hung up");
    }

    // Whether the caller's program has ended; the call then goes on with the next part of
    // the steps (or, after the terminal's own rz, at the terminal).
    bool program_ended() {
        int status = 0;
        if (waitpid(program->pid, &status, WNOHANG) != program->pid) return false;
        pump();  // what it wrote before it ended
        note(now(), "caller's program ended: " + ending_of(status));
        program.reset();
        if (download != Download::none) {
            download = Download::none;
            zmodem = ZmodemWatch{};  // a session rz gave up on has no end to look for
            tell_terminal(WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "the download is done"
                                                                        : "the download failed");
            release_held();
            return true;
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) program_failed = true;
        next_part(now());
        return true;
    }

    // Sleeps until the connection, the program or the terminal has something, or the
    // modem's next step is due; whether anything is ready.
    bool wait_for_the_line(Micros at) {
        pollfd p[3] = {{stream->fd(), stream->wait_events(), 0}, {-1, 0, 0}, {term_in, POLLIN, 0}};
        Micros wait = std::max<Micros>(0, std::min(modem->next_due(), give_up) - at);
        if (program) {
            p[1] = {program->stream.fd(), program->stream.wait_events(), 0};
            wait = std::min<Micros>(wait, 10'000);  // its end is looked for as often
        }
        timespec ts{static_cast<time_t>(wait / 1'000'000),
                    static_cast<long>(wait % 1'000'000) * 1000};
        if (ppoll(p, 3, &ts, nullptr) <= 0) return false;
        if (p[2].revents != 0) keys(now());
        return true;
    }

    // One round of the call: the modem and the caller move, then the server waits for the
    // next thing to do. The call's end code when the call is over.
    std::optional<int> serve_round() {
        const Micros at = now();
        modem->advance(at);
        pump();
        start_callers_program(at);
        hand_over_to_terminal();
        watch_online();
        if (!held.empty() && !holding_for_rz()) release_held();
        if (!screen.empty()) flush_terminal();
        if (program && program_ended()) return std::nullopt;
        if (!stream->is_open()) {
            modem->end(at);
            note(at, "connection lost: call over");
            return kCallOver;
        }
        if (at >= give_up) {
            modem->end(at);
            note(at, "timeout");
            return kTimedOut;
        }
        if (!wait_for_the_line(at)) return std::nullopt;
        stream->flush();
        if (program) program->stream.flush();
        const bool open = receive();
        pump();
        if (open) return std::nullopt;
        modem->end(now());
        note(now(), "connection closed: call over");
        return kCallOver;
    }

    // Stops what the caller still runs.
    void stop_program() {
        kill(program->pid, SIGTERM);
        waitpid(program->pid, nullptr, 0);
        program.reset();
    }

    // After the call: the terminal told, what still runs stopped, and the end code made to
    // say a step the script did not reach or a program of the caller that failed.
    int end_call(int code) {
        if (program && download != Download::none) stop_program();
        download = Download::none;
        release_held();
        if (at_terminal) {
            tell_terminal("the BBS has closed the line");
            flush_terminal();
        }
        if (program) {
            waiting = describe(programs[part]);
            stop_program();
        } else if (!modem->script_done()) {
            waiting = modem->waiting_step();
        }
        if (!waiting.empty()) {
            note(now(), "the script did not run to its end; waiting at " + waiting);
            if (code == kCallOver) code = kScriptUnfinished;
        }
        if (code == kCallOver && program_failed) code = kCallerProgramFailed;
        modem.reset();
        stream = nullptr;
        return code;
    }
};

Simulator::Simulator(sim::CallScript script, std::function<void(const std::string&)> log)
    : Simulator(std::move(script), {}, std::move(log)) {}

Simulator::Simulator(sim::CallScript script, std::vector<CallerProgram> programs,
                     std::function<void(const std::string&)> log)
    : s_(std::make_unique<State>()) {
    s_->script = std::move(script);
    s_->programs = std::move(programs);
    s_->log = std::move(log);
}

Simulator::~Simulator() {
    if (s_->listener >= 0) close(s_->listener);
}

const std::string& Simulator::waiting_step() const { return s_->waiting; }

void Simulator::attach_terminal(int in_fd, int out_fd) {
    s_->term_in = in_fd;
    s_->term_out = out_fd;
}

void Simulator::plain_tcp() { s_->plain = true; }

int Simulator::listen(int port, std::string* error) {
    return listen_on_loopback(port, &s_->listener, error);
}

int Simulator::run() { return serve_one_call(*s_, s_->script.timeout_s); }

}  // namespace modemsim
