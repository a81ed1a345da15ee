#include "callback/phone_entry.h"

#include "console/console_input.h"
#include "console/console_output.h"
#include "records/text_utils.h"
#include "session/run.h"

namespace callback {

using console::send_newline;
using console::send_string;
using session::run;

void confirm_phone_number() {
    std::uint8_t answer = 'N';
    run.dial_number = session::cut(run.user.voice_phone(), 18);
    if (!run.config.allow_fon_change()) return;
    do {
        answer = console::ask_yes_no("Is this the number your Calling From " + run.dial_number +
                                     " ? (Y/N) ");
        if (answer == 'N') {
            send_newline();
            run.dial_number =
                session::cut(read_phone_number("Enter Your Phone Number ###-###-#### : "), 18);
            send_newline();
        }
    } while (answer != 'Y');
    send_newline();
    console::local_write("The phone number entered was : " + run.dial_number);
}

std::string read_phone_number(std::string_view prompt) {
    send_string(prompt);
    std::string digits;  // without the dashes, which exist only on the screen
    std::uint8_t count = 0;
    for (;;) {
        const char key = static_cast<char>(console::next_key());
        if (key == '\r' && count >= 10) break;
        if (key == '\b' && count > 0) {
            // After the third and sixth digit a dash stands behind the digit: both go.
            send_string(count == 3 || count == 6 ? "\b \b\b \b" : "\b \b");
            --count;
            digits.pop_back();
        } else if (key >= '0' && key <= '9' && count <= 9) {
            digits += key;
            ++count;
            console::send_char(static_cast<std::uint8_t>(key));
            if (count == 3 || count == 6) send_string("-");
        }
    }
    send_newline();
    return digits.substr(0, 3) + "-" + digits.substr(3, 3) + "-" + digits.substr(6, 4);
}

}  // namespace callback
