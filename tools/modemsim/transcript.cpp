#include "tools/modemsim/transcript.h"

#include <cstdio>
#include <set>

namespace modemsim {

using pc::record::Event;
namespace kind = pc::record::kind;

namespace {

// "   12.345 > " : the time and the sign take the first 12 columns.
constexpr std::size_t kLead = 12;
constexpr std::size_t kText = kTranscriptWidth - kLead;

std::string lead(std::int64_t ms, char sign) {
    char s[32];
    std::snprintf(s, sizeof s, "%5lld.%03lld %c ", static_cast<long long>(ms / 1000),
                  static_cast<long long>(ms % 1000), sign);
    std::string out = s;
    if (out.size() < kLead) out.insert(0, kLead - out.size(), ' ');
    return out;
}

// The escaped text cut into pieces of at most kText columns, never inside an escape.
std::vector<std::string> cut_escaped(const std::string& text) {
    std::vector<std::string> pieces;
    std::string piece;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 1;
        if (text[i] == '\\' && i + 1 < text.size()) n = text[i + 1] == 'x' ? 4 : 2;
        if (piece.size() + n > kText) {
            pieces.push_back(piece);
            piece.clear();
        }
        piece.append(text, i, n);
        i += n;
    }
    if (!piece.empty()) pieces.push_back(piece);
    return pieces;
}

// Words broken between words into lines of at most kText columns.
std::vector<std::string> cut_words(const std::string& text) {
    std::vector<std::string> pieces;
    std::string piece;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(at, end - at);
        at = end + 1;
        while (word.size() > kText) {  // a word longer than a line stands in pieces
            if (!piece.empty()) pieces.push_back(piece);
            piece.clear();
            pieces.push_back(word.substr(0, kText));
            word.erase(0, kText);
        }
        if (!piece.empty() && piece.size() + 1 + word.size() > kText) {
            pieces.push_back(piece);
            piece.clear();
        }
        if (!piece.empty()) piece += ' ';
        piece += word;
    }
    if (!piece.empty()) pieces.push_back(piece);
    return pieces;
}

class Writer {
public:
    explicit Writer(bool name_ports) : name_ports_(name_ports) {}

    void event(const Event& e) {
        if (e.is_data()) {
            data(e);
            return;
        }
        end_text();
        const char sign = e.port() == 0 ? '=' : '-';
        std::string text = e.kind;
        if (!e.args.empty()) text += " " + e.args;
        if (e.port() != 0 && name_ports_) text = e.where + " " + text;
        put(e.machine_ms, sign, cut_words(text));
    }

    std::vector<std::string> finish() {
        end_text();
        return std::move(lines_);
    }

private:
    // Bytes of one direction gather into a line of text until an LF, another event or the
    // other direction. What a modem echoes of the door's bytes (a command while it is off
    // line) is no line of its own: the door's line says it was echoed.
    void data(const Event& e) {
        const char sign = e.kind == kind::sent ? '>' : '<';
        std::size_t from = 0;
        if (sign == '<' && text_sign_ == '>' && text_port_ == e.port()) {
            while (from < e.bytes.size() && !e.hidden[from] && !unechoed_.empty() &&
                   unechoed_.front() == e.bytes[from]) {
                unechoed_.erase(0, 1);
                ++echoed_;
                ++from;
            }
            if (from == e.bytes.size()) return;
        }
        if (text_sign_ != sign || text_port_ != e.port() || line_done_) end_text();
        for (std::size_t i = from; i < e.bytes.size(); ++i) {
            if (line_done_) end_text();
            if (text_bytes_ == 0) {
                text_ms_ = e.machine_ms;
                text_sign_ = sign;
                text_port_ = e.port();
            }
            const std::vector<bool> hidden{e.hidden[i]};
            text_ += pc::record::escaped(e.bytes.substr(i, 1), &hidden);
            ++text_bytes_;
            if (sign == '>' && !e.hidden[i]) unechoed_ += e.bytes[i];
            // An LF ends the line, once its echo (if any) has had its chance to come.
            if (e.bytes[i] == '\n' && !e.hidden[i]) line_done_ = true;
        }
    }

    void end_text() {
        line_done_ = false;
        if (text_bytes_ == 0) return;
        std::string text = text_;
        if (echoed_ > 0)
            text += unechoed_.empty() ? "  (echoed)" : "  (" + std::to_string(echoed_) + " echoed)";
        if (name_ports_) text = "COM" + std::to_string(text_port_) + " " + text;
        put(text_ms_, text_sign_, cut_escaped(text));
        text_.clear();
        text_bytes_ = 0;
        text_sign_ = 0;
        unechoed_.clear();
        echoed_ = 0;
    }

    void put(std::int64_t ms, char sign, const std::vector<std::string>& pieces) {
        for (std::size_t i = 0; i < pieces.size(); ++i)
            lines_.push_back((i == 0 ? lead(ms, sign) : std::string(kLead, ' ')) + pieces[i]);
    }

    bool name_ports_;
    std::vector<std::string> lines_;
    std::string text_;
    std::size_t text_bytes_ = 0;
    std::int64_t text_ms_ = 0;
    char text_sign_ = 0;
    int text_port_ = 0;
    bool line_done_ = false;   // the line has had its LF
    std::string unechoed_;      // the door's bytes of the line not echoed yet
    std::size_t echoed_ = 0;
};

}  // namespace

std::vector<std::string> transcript(const pc::record::Record& record) {
    std::set<int> ports;
    for (const Event& e : record.events)
        if (e.port() != 0) ports.insert(e.port());
    std::vector<std::string> head;
    for (const std::string& c : record.comments)
        if (c.rfind("started ", 0) == 0) head.push_back("Quorix call record, " + c);
    head.push_back("  seconds (machine time)   > the door sent  < it received");
    head.push_back("                           - the line       = the door's steps");
    Writer w(ports.size() > 1);
    for (const Event& e : record.events) w.event(e);
    std::vector<std::string> body = w.finish();
    bool ended = false;
    for (const std::string& c : record.comments) ended |= c == "end of the record";
    if (!ended) body.push_back("(the record ends here: the door did not close it)");
    head.insert(head.end(), body.begin(), body.end());
    for (std::string& line : head)
        if (line.size() > kTranscriptWidth) line.resize(kTranscriptWidth);
    return head;
}

}  // namespace modemsim
