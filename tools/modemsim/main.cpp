// modemsim: an RFC 2217 server that plays a Hayes modem and a caller, for one call.
//
//   modemsim [--port N] [--port-file FILE] [--log FILE] [--script FILE] [-e STATEMENT]...
//            [--terminal] [--plain]
//   modemsim --replay RECORD [--password-file FILE] [--port N] [--port-file FILE] [--log FILE]
//   modemsim --show RECORD
//
// --port 0 (the default) picks a free port; the port is printed as "PORT n" on stdout
// and written to the port file (with --terminal, where stdout is the caller's screen, it
// goes to the port file alone, or to stderr without one). The log goes to stdout unless
// --log names a file. The exit code tells how the call went (tools/modemsim/README.md).
// --replay plays the far end of a call the door recorded (QUORIX_RECORD) in place of a
// script; --show prints such a record as a transcript.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "pc/messages/console_messages.h"
#include "quorix_version.h"
#include "pc/record/record_format.h"
#include "sim/call_script.h"
#include "tools/modemsim/caller_program.h"
#include "tools/modemsim/replay.h"
#include "tools/modemsim/simulator.h"
#include "tools/modemsim/transcript.h"

namespace {

constexpr const char* kUsage =
    "usage: modemsim [--port N] [--port-file FILE] [--log FILE] [--script FILE]\n"
    "                [-e STATEMENT]... [--terminal] [--plain]\n"
    "       modemsim --replay RECORD [--password-file FILE] [--port N]\n"
    "                [--port-file FILE] [--log FILE]\n"
    "       modemsim --show RECORD\n"
    "  --port N         listen on 127.0.0.1:N (0, the default, picks a free port)\n"
    "  --port-file FILE write the port to FILE\n"
    "  --log FILE       write the log to FILE (default stdout)\n"
    "  --script FILE    read the script from FILE\n"
    "  -e STATEMENT     one more line of script\n"
    "  --terminal       after the script, you are the caller on this terminal\n"
    "                   (needs --log; Ctrl-] hangs up)\n"
    "  --plain          a plain TCP port, no RFC 2217 (as a socket bridge to a tty)\n"
    "  --replay RECORD  play the modem and the caller of a call the door recorded\n"
    "  --password-file FILE\n"
    "                   the caller's right password for --replay (its first line)\n"
    "  --show RECORD    print a call record as a transcript, then end\n"
    "  --help           this text\n"
    "  --version        the version\n";

// A message on standard error, broken between words at 80 columns.
void say(const std::string& message) {
    std::fprintf(stderr, "%s\n", pc::wrap_columns(message).c_str());
}

int usage_error(const std::string& why) {
    std::fprintf(stderr, "%s\n%s", pc::wrap_columns("modemsim: " + why).c_str(), kUsage);
    return modemsim::kBadUsage;
}

// A port number: digits only, 0 to 65535.
bool port_number(const std::string& text, int* port) {
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *port = std::atoi(text.c_str());
    return *port <= 65535;
}

// The terminal as it was, put back at the end and on a signal that ends modemsim.
termios g_saved_termios;
bool g_raw = false;

void restore_terminal() {
    if (g_raw) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
    g_raw = false;
}

void restore_and_end(int sig) {
    if (g_raw) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
    signal(sig, SIG_DFL);
    raise(sig);
}

// The caller's keys one at a time and unechoed, as a terminal program has them.
void raw_terminal() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &g_saved_termios) != 0) return;
    termios raw = g_saved_termios;
    cfmakeraw(&raw);
    g_raw = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) signal(sig, restore_and_end);
}

// What the command line asks for.
struct Options {
    int port = 0;
    std::string port_file, log_file;
    sim::CallScript script;
    std::vector<modemsim::CallerProgram> programs;
    bool terminal = false;
    bool plain = false;
    bool scripted = false;  // a --script or -e was given
    std::string replay, show, password_file;
};

// The script's text from --script FILE or -e STATEMENT, added to the options' script; an
// exit code when it cannot be read, else -1.
int add_script(const std::string& arg, const std::string& value, int* statements, Options* o) {
    std::string text, source, error;
    if (arg == "--script") {
        std::ifstream in(value, std::ios::binary);
        if (!in) return usage_error("cannot read " + value);
        std::ostringstream all;
        all << in.rdbuf();
        text = all.str();
        source = value;
    } else {
        text = value;
        source = "-e " + std::to_string(++*statements);
    }
    if (!modemsim::parse_script(text, &o->script, &o->programs, &error, source))
        return usage_error(source + ": " + error);
    return -1;
}

// Reads the command line; the exit code when modemsim ends here (--help, a bad option),
// else -1.
int read_options(int argc, char** argv, Options* o) {
    int statements = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--terminal" || arg == "--plain") {
            (arg == "--terminal" ? o->terminal : o->plain) = true;
            continue;
        }
        if (arg != "--port" && arg != "--port-file" && arg != "--log" && arg != "--script" &&
            arg != "-e" && arg != "--replay" && arg != "--show" && arg != "--password-file")
            return usage_error("unknown option " + arg);
        if (i + 1 >= argc) return usage_error("missing value after " + arg);
        const std::string value = argv[++i];
        if (arg == "--port") {
            if (!port_number(value, &o->port))
                return usage_error("--port " + value + ": expected a port number from 0 to 65535");
        } else if (arg == "--port-file") {
            o->port_file = value;
        } else if (arg == "--log") {
            o->log_file = value;
        } else if (arg == "--replay") {
            o->replay = value;
        } else if (arg == "--show") {
            o->show = value;
        } else if (arg == "--password-file") {
            o->password_file = value;
        } else if (const int end = add_script(arg, value, &statements, o); end >= 0) {
            return end;
        } else {
            o->scripted = true;
        }
    }
    if (!o->show.empty() && (!o->replay.empty() || o->scripted || o->terminal || o->plain))
        return usage_error("--show prints a record and runs no call");
    if (!o->replay.empty()) {
        // The record is the call: a script may give the replay's timeout, nothing else.
        const sim::CallScript& c = o->script;
        const bool only_timeout = c.steps.empty() && c.dials.empty() && c.timed.empty() &&
                                  !c.modem_silent && c.profile.empty() && o->programs.empty() &&
                                  c.dial_delay_ms == sim::CallScript{}.dial_delay_ms &&
                                  c.result_gap_ms == sim::CallScript{}.result_gap_ms;
        if (!only_timeout || o->terminal || o->plain)
            return usage_error(
                "--replay plays the record's call: a script may give its timeout, nothing else; "
                "no --terminal or --plain");
    }
    if (!o->password_file.empty() && o->replay.empty())
        return usage_error("--password-file is for --replay");
    if (o->terminal && o->log_file.empty())
        return usage_error("--terminal needs --log FILE: the terminal is the caller's screen");
    return -1;
}

// The port, written whole under another name first, so a reader never sees half a number.
bool write_port_file(const std::string& path, int port) {
    const std::string temp = path + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "w");
    if (f == nullptr) return false;
    std::fprintf(f, "%d\n", port);
    std::fclose(f);
    std::rename(temp.c_str(), path.c_str());
    return true;
}

// A call record read whole; false with a message on standard error.
bool read_record(const std::string& path, pc::record::Record* record) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        say("modemsim: cannot read " + path);
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    std::string error;
    if (!pc::record::parse_record(all.str(), record, &error)) {
        say("modemsim: " + path + ": " + error);
        return false;
    }
    return true;
}

int show(const std::string& path) {
    pc::record::Record record;
    if (!read_record(path, &record)) return modemsim::kBadUsage;
    for (const std::string& line : modemsim::transcript(record)) std::printf("%s\n", line.c_str());
    return 0;
}

// The right password for a replay: the file's first line, without its line end.
bool read_password(const std::string& path, std::string* password) {
    std::ifstream in(path, std::ios::binary);
    if (!in || !std::getline(in, *password)) {
        say("modemsim: cannot read the password from " + path);
        return false;
    }
    if (!password->empty() && password->back() == '\r') password->pop_back();
    return true;
}

// Listens, tells the port, and serves the call (a script's or a record's); the call's exit
// code.
template <typename Server>
int serve(Server& server, const Options& o) {
    std::string error;
    const int bound = server.listen(o.port, &error);
    if (bound < 0) {
        say("modemsim: " + error);
        return modemsim::kBadUsage;
    }
    // Standard output is the caller's screen with --terminal: the port goes to the port
    // file alone then, or without one to standard error.
    if (!o.terminal || o.port_file.empty()) {
        std::FILE* port_out = o.terminal ? stderr : stdout;
        std::fprintf(port_out, "PORT %d\n", bound);
        std::fflush(port_out);
    }
    if (!o.port_file.empty() && !write_port_file(o.port_file, bound))
        return usage_error("cannot write " + o.port_file);
    if constexpr (std::is_same_v<Server, modemsim::Simulator>) {
        if (o.terminal) {
            server.attach_terminal(STDIN_FILENO, STDOUT_FILENO);
            raw_terminal();
        }
        const int code = server.run();
        restore_terminal();
        return code;
    } else {
        const int code = server.run();
        if (code == modemsim::kTimedOut)
            say("modemsim: timeout after " + std::to_string(server.timeout_s()) + " s");
        if (!server.waiting_step().empty())
            say("modemsim: the record did not play to its end; waiting at " +
                server.waiting_step());
        return code;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (quorix_version_asked(argc, argv, "modemsim")) return 0;
    Options o;
    if (const int end = read_options(argc, argv, &o); end >= 0) return end;
    if (!o.show.empty()) return show(o.show);
    if (!o.replay.empty()) {
        pc::record::Record record;
        std::string password, error;
        if (!read_record(o.replay, &record)) return modemsim::kBadUsage;
        if (!o.password_file.empty() && !read_password(o.password_file, &password))
            return modemsim::kBadUsage;
        std::optional<modemsim::ReplayPlan> plan =
            modemsim::make_replay_plan(record, password, &error);
        if (!plan) {
            say("modemsim: " + o.replay + ": " + error);
            return modemsim::kBadUsage;
        }
        std::FILE* log = stdout;
        if (!o.log_file.empty() && (log = std::fopen(o.log_file.c_str(), "w")) == nullptr)
            return usage_error("cannot write " + o.log_file);
        modemsim::Replay replay(std::move(*plan), [log](const std::string& line) {
            std::fprintf(log, "%s\n", line.c_str());
            std::fflush(log);
        });
        if (o.scripted) replay.set_timeout_s(o.script.timeout_s);
        return serve(replay, o);
    }
    std::FILE* log = stdout;
    if (!o.log_file.empty() && (log = std::fopen(o.log_file.c_str(), "w")) == nullptr)
        return usage_error("cannot write " + o.log_file);
    const unsigned timeout_s = o.script.timeout_s;
    modemsim::Simulator sim(std::move(o.script), std::move(o.programs),
                            [log](const std::string& line) {
                                std::fprintf(log, "%s\n", line.c_str());
                                std::fflush(log);
                            });
    if (o.plain) sim.plain_tcp();
    const int code = serve(sim, o);
    if (code == modemsim::kTimedOut)
        say("modemsim: timeout after " + std::to_string(timeout_s) + " s");
    if (!sim.waiting_step().empty())
        say("modemsim: the script did not run to its end; waiting at " + sim.waiting_step());
    return code;
}
