// The terminal's codeset: nl_langinfo(CODESET) of the environment's LC_CTYPE locale, read
// in a locale object of its own so that the program's stays as it is.
#include "pc/video/terminal_codeset.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cstdlib>

namespace pc::video {

namespace {

// The locale name LC_CTYPE takes from the environment, as setlocale reads it.
std::string ctype_locale_name() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return "";
}

// Whether a locale name says UTF-8 ("en_US.UTF-8", "de_DE.utf8").
bool names_utf8(const std::string& locale) {
    std::string lower;
    for (const char c : locale)
        if (c != '-') lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find(".utf8") != std::string::npos;
}

}  // namespace

TerminalCodeset terminal_codeset() {
    TerminalCodeset codeset;
    if (locale_t own = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
        codeset.name = nl_langinfo_l(CODESET, own);
        freelocale(own);
        codeset.utf8 = codeset.name == "UTF-8";
        codeset.locale = "";
        return codeset;
    }
    // A locale that is not installed here: a terminal set up for it still speaks what its
    // name says.
    codeset.utf8 = names_utf8(ctype_locale_name());
    codeset.name = codeset.utf8 ? "UTF-8" : "ANSI_X3.4-1968";
    codeset.locale = codeset.utf8 ? "C.UTF-8" : "C";
    return codeset;
}

}  // namespace pc::video
