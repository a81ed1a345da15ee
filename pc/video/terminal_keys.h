// The keys of the sysop's terminal: the bytes a terminal sends for key presses (characters
// in the terminal's codeset, UTF-8 unless told otherwise, control codes, and the escape
// sequences of xterm, VT220 and the Linux console for function, cursor and editing keys,
// alone or with Shift, Ctrl or Alt) turned into BIOS key codes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pc::video {

class TerminalKeys {
public:
    TerminalKeys();
    ~TerminalKeys();
    TerminalKeys(const TerminalKeys&) = delete;
    TerminalKeys& operator=(const TerminalKeys&) = delete;

    // The codeset the terminal's characters beyond ASCII are in, as nl_langinfo(CODESET)
    // names it ("UTF-8", "ISO-8859-1", "ANSI_X3.4-1968"). In one the C library cannot
    // convert, such characters are no keys.
    void use_codeset(const std::string& name);

    // Takes bytes read from the terminal and gives the keys they complete. Bytes that
    // could still begin a longer sequence (a lone ESC, a partial escape sequence or UTF-8
    // character) are held back for the next call.
    std::vector<std::uint16_t> feed(std::string_view bytes);

    // True while bytes are held back.
    bool pending() const { return !held_.empty(); }

    // Gives up waiting for the rest of a held-back sequence: a lone ESC is the Escape
    // key, and the bytes after it count as keys of their own.
    std::vector<std::uint16_t> flush();

private:
    struct Converter;

    std::vector<std::uint16_t> decode(bool at_end);

    bool utf8_ = true;
    std::unique_ptr<Converter> converter_;  // from another codeset
    std::string held_;
};

}  // namespace pc::video
