// The codeset of the sysop's terminal, from the locale the environment names.
#include "pc/video/terminal_codeset.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace {

using pc::video::terminal_codeset;

// The locale variables as a case sets them, put back afterwards.
class LocaleVariables {
public:
    LocaleVariables() {
        for (int i = 0; i < 3; ++i) {
            const char* value = std::getenv(kNames[i]);
            had_[i] = value != nullptr;
            if (had_[i]) saved_[i] = value;
        }
    }
    ~LocaleVariables() {
        for (int i = 0; i < 3; ++i) set(kNames[i], had_[i] ? saved_[i].c_str() : nullptr);
    }
    void set_all(const char* lc_all, const char* lc_ctype, const char* lang) {
        set("LC_ALL", lc_all);
        set("LC_CTYPE", lc_ctype);
        set("LANG", lang);
    }

private:
    static void set(const char* name, const char* value) {
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    static constexpr const char* kNames[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
    bool had_[3] = {};
    std::string saved_[3];
};

TEST(TerminalCodeset, IsTheLocalesAndLeavesTheProgramsLocaleAsItIs) {
    struct Case {
        const char *lc_all, *lc_ctype, *lang;
        const char* name;
        bool utf8;
        const char* locale;
    };
    const Case cases[] = {
        {"C.UTF-8", nullptr, nullptr, "UTF-8", true, ""},
        {"C", nullptr, nullptr, "ANSI_X3.4-1968", false, ""},
        {nullptr, nullptr, "POSIX", "ANSI_X3.4-1968", false, ""},
        {nullptr, nullptr, nullptr, "ANSI_X3.4-1968", false, ""},
        {nullptr, "C.UTF-8", "C", "UTF-8", true, ""},            // LC_CTYPE before LANG
        {"C", "C.UTF-8", nullptr, "ANSI_X3.4-1968", false, ""},  // LC_ALL before both
        // Locales not installed here: their names tell.
        {nullptr, nullptr, "xx_YY.UTF-8", "UTF-8", true, "C.UTF-8"},
        {"xx_YY.utf8", nullptr, nullptr, "UTF-8", true, "C.UTF-8"},
        {nullptr, nullptr, "xx_YY.ISO-8859-1", "ANSI_X3.4-1968", false, "C"},
    };
    LocaleVariables variables;
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    for (const Case& c : cases) {
        variables.set_all(c.lc_all, c.lc_ctype, c.lang);
        const auto codeset = terminal_codeset();
        const std::string what = std::string(c.lc_all ? c.lc_all : "-") + " " +
                                 (c.lc_ctype ? c.lc_ctype : "-") + " " + (c.lang ? c.lang : "-");
        EXPECT_EQ(codeset.name, c.name) << what;
        EXPECT_EQ(codeset.utf8, c.utf8) << what;
        EXPECT_EQ(codeset.locale, c.locale) << what;
        EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), before) << what;
    }
}

}  // namespace
