// The call record's text: one event a line, which a person can read and a program can parse
// (docs/call-record.md describes it for the sysop). The recorder writes it (recorder.h), the
// modem simulator reads it back to show a call and to play it again.
//
//     quorix-call-record 1
//     # Quorix call record: machine ms, real ms (both from the machine's power-up), where, what
//     # started 1992-03-07 10:00:00 by process 4711
//            3        3 COM2 open rfc2217:127.0.0.1:40123
//            4        4 COM2 telnet-tx WILL COM-PORT-OPTION
//           15       15 COM2 telnet-rx SB COM-PORT-OPTION NOTIFY-MODEMSTATE DCD DSR CTS [6B B0]
//           15       15 COM2 opened
//           15       15 COM2 lines DCD CTS DSR
//          210      212 COM2 tx "ATH1\r"
//          230      231 COM2 rx "\r\nOK\r\n"
//         5120     5121 COM2 dcd off
//         9000     9000 door screen C:\DOOR\QRIXOPEN.CLR
//        61200    61201 COM2 rx "\*\*\*\*\*\*\*"
//        61260    61260 door password right
//
// The first line names the format and its version; lines starting with # are comments.
// Every other line is an event: the machine time and the real time in milliseconds, where it
// happened (a port COM1 to COM4, or the door), one word for what happened, and that event's
// arguments. Bytes are written in double quotes: printable ASCII as it is, \r \n \t \e \\ \"
// for those, \xHH for every other byte, and \* for a byte withheld (a received byte of the
// password window, or the program's own copy of a secret in what it sent). Consecutive bytes
// of one port and direction with the same times share a line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc::record {

inline constexpr std::string_view kRecordMagic = "quorix-call-record 1";

// Where an event happened: "door" for the program's own steps.
inline constexpr std::string_view kDoor = "door";

// The words of a port's events. Kinds of the door's own steps are the program's words
// (record.h).
namespace kind {
inline constexpr std::string_view open = "open";        // SETTING: the line is being opened
inline constexpr std::string_view opened = "opened";    // the line opened
inline constexpr std::string_view failed = "failed";    // "WHY": it did not
inline constexpr std::string_view lines = "lines";      // the modem lines up at the start
inline constexpr std::string_view sent = "tx";          // "BYTES" the program sent
inline constexpr std::string_view received = "rx";      // "BYTES" the program received
inline constexpr std::string_view dtr = "dtr";          // on|off
inline constexpr std::string_view rts = "rts";          // on|off
inline constexpr std::string_view format = "format";    // RATE FRAME (2400 8N1)
inline constexpr std::string_view telnet_sent = "telnet-tx";
inline constexpr std::string_view telnet_received = "telnet-rx";
inline constexpr std::string_view trouble = "trouble";  // "WHAT": the line's own trouble
inline constexpr std::string_view lent = "lent";        // the line lent to a program
inline constexpr std::string_view lend_failed = "lend-failed";  // "WHY": it could not be
inline constexpr std::string_view back = "back";        // and given back
inline constexpr std::string_view close = "close";      // power-down
}  // namespace kind

// The modem lines' words, as lines and their change events name them ("dcd off").
inline constexpr std::string_view kModemLineWords[] = {"dcd", "cts", "dsr", "ri"};

struct Event {
    std::int64_t machine_ms = 0;
    std::int64_t real_ms = 0;
    std::string where;  // "COM1" to "COM4", or "door"
    std::string kind;
    std::string args;   // the rest of the line, as written
    // tx and rx: the bytes, and for each whether it stands for a withheld byte (its value
    // is then 0).
    std::string bytes;
    std::vector<bool> hidden;
    int line = 0;  // the record's line (the first is 1)

    bool is_data() const;
    // The port of a port's event, 1 to 4; 0 for the door's.
    int port() const;
};

// Bytes as the record writes them, in double quotes; hidden (when given) marks the bytes
// written as withheld.
std::string quote(std::string_view bytes, const std::vector<bool>* hidden = nullptr);
// A quoted text back into its bytes; false when it is not one.
bool unquote(std::string_view quoted, std::string* bytes, std::vector<bool>* hidden);
// Bytes as a transcript shows them: the escapes of quote(), without the quotes.
std::string escaped(std::string_view bytes, const std::vector<bool>* hidden = nullptr);

// One event's line, without its line end.
std::string event_line(const Event& e);
// A line back into its event; nullopt (with the reason) when it is not one.
std::optional<Event> parse_event(std::string_view line, std::string* error);

struct Record {
    std::vector<std::string> comments;  // without their "# "
    std::vector<Event> events;
};
// A whole record; false, with the line and the reason in *error, when it is not one.
bool parse_record(std::string_view text, Record* record, std::string* error);

// ---- The telnet exchange in words ----

// A telnet command as the record writes it: "WILL COM-PORT-OPTION", "DONT ECHO",
// "SB COM-PORT-OPTION SET-BAUDRATE 2400 [01 00 00 09 60]" (the words, then the option's
// bytes), "NOP".
std::string telnet_words(std::uint8_t verb, std::uint8_t option, std::string_view value);
struct TelnetCommand {
    std::uint8_t verb = 0;
    std::uint8_t option = 0;
    std::string value;
};
std::optional<TelnetCommand> parse_telnet_words(std::string_view words);
// The command's bytes on the wire (IAC doubled in a subnegotiation's value).
std::string telnet_bytes(const TelnetCommand& command);

}  // namespace pc::record
