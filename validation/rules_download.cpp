#include "validation/rules_download.h"

#include "console/console_input.h"
#include "console/console_output.h"
#include "door/activity_log.h"
#include "pc/dos/dos.h"
#include "pc/dos/exec.h"
#include "pc/exit/exit.h"
#include "pc/scheduler/scheduler.h"
#include "records/config_record.h"
#include "records/text_utils.h"
#include "serial/com_driver.h"
#include "session/exit_reason.h"
#include "session/run.h"

namespace validation {

using session::run;

namespace {

// A path as the door keeps it: at most 79 characters.
constexpr std::size_t kPathLength = 79;

constexpr std::string_view kBbsSideError =
    "An error occured on the BBS side... Transfer Aborted...";

// The protocol menu's keys and what each puts in the command tail.
struct Protocol {
    char key;
    std::string_view tail_part;
};
constexpr Protocol kProtocols[] = {{'Z', " sz -m "}, {'Y', " sb -y "}, {'X', " sx "}};

// Whether a DOS search finds the name as a file (not a directory, not the volume label).
// The last DOS error stays as it was.
bool file_found(const std::string& name) {
    const int kept = pc::dos::dos_error();
    pc::dos::SearchRec rec;
    pc::dos::find_first(name, pc::dos::kAttrAny, rec);
    const bool hit = pc::dos::dos_error() == pc::dos::kOk &&
                     (rec.attr() & (pc::dos::kAttrDirectory | pc::dos::kAttrVolume)) == 0;
    pc::dos::set_dos_error(kept);
    return hit;
}

// The caller's terminal gets everything the door sent before the transfer program takes
// the line: the transmit ring empties and the UART shifts out its last character (as long
// as the ring moves at all).
void wait_until_sent() {
    for (unsigned waited = 0; waited < serial::kTxStallMs && !serial::com_all_sent(); ++waited)
        pc::delay_ms(1);
}

}  // namespace

char choose_key(std::string_view prompt, std::string_view allowed) {
    console::send_string(prompt);
    char key = 0;
    do {
        key = static_cast<char>(console::next_key());
    } while (key == '\0' || allowed.find(key) == std::string_view::npos);
    console::send_char(static_cast<std::uint8_t>(key));
    console::send_newline();
    return key;
}

std::string dos_path_search(std::string_view name, std::string_view directories) {
    const std::string bare(name);
    if (file_found(bare)) return session::cut(bare, kPathLength);
    while (!directories.empty()) {
        const std::size_t semicolon = directories.find(';');
        std::string dir(directories.substr(0, semicolon));
        directories = semicolon == std::string_view::npos ? std::string_view()
                                                          : directories.substr(semicolon + 1);
        if (dir.empty()) continue;
        if (!dir.ends_with('\\') && !dir.ends_with(':')) dir += '\\';
        const std::string candidate = session::cut(dir + bare, kPathLength);
        if (file_found(candidate)) return candidate;
    }
    return {};
}

std::string find_transfer_program(std::string_view program, std::string_view bbs_dir) {
    const std::string base(program);
    for (const char* extension : {".COM", ".EXE"}) {
        const std::string candidate =
            session::cut(std::string(bbs_dir) + "\\" + base + extension, kPathLength);
        if (records::file_exists(candidate)) return candidate;
    }
    const std::string path = pc::dos::get_env("PATH");
    for (const char* extension : {".COM", ".EXE"})
        if (std::string hit = dos_path_search(base + extension, path); !hit.empty()) return hit;
    return {};
}

TransferOutcome run_transfer_program(std::string_view program, std::string_view tail,
                                     std::string_view rules_file, std::string_view bbs_dir) {
    if (!records::file_exists(rules_file)) return TransferOutcome::no_rules_file;
    const std::string found = find_transfer_program(program, bbs_dir);
    if (found.empty()) return TransferOutcome::no_program;
    wait_until_sent();
    pc::dos::exec(found, std::string(tail) + std::string(rules_file), run.com_port);
    if (pc::dos::dos_error() != pc::dos::kOk) return TransferOutcome::start_failed;
    return pc::dos::dos_exit_code() == 0 ? TransferOutcome::transferred
                                         : TransferOutcome::program_failed;
}

void offer_rules_download() {
    console::send_newline();
    if (console::ask_yes_no("Would you like to download the BBS rules now? ") == 'N') {
        door::log_line("User has chosen to NOT download the BBS Rules...");
        session::terminate(session::ExitReason::normal);
    }
    door::log_line("User has chosen to download the BBS Rules.");
    for (const std::string_view line : {"Please choose one of the following protocols:", "[Z]modem",
                                        "[Y]modem", "[X]modem", "[A]bort and go back to the BBS"}) {
        console::send_newline();
        console::send_string(line);
    }
    console::send_newline();

    const char key = choose_key("Choices:", "AXYZ");
    if (key == 'A') {
        door::log_line("User Aborted... No Rules were transfered...");
        return;
    }
    std::string_view protocol;
    for (const Protocol& p : kProtocols)
        if (p.key == key) protocol = p.tail_part;

    const std::string program = run.config.transfer_program_name();
    const std::string tail = " port " + records::number_text(run.com_port) + std::string(protocol);
    const std::string rules_file = run.config.rules_file();
    switch (run_transfer_program(program, tail, rules_file, run.config.bbs_path())) {
        case TransferOutcome::transferred:
            door::log_line(rules_file + " successfully downloaded...");
            console::send_string("BBS Rules Successfully Transfered...");
            break;
        case TransferOutcome::no_rules_file:
            door::log_line(rules_file + " not found. Transfer Aborted...");
            console::send_string(kBbsSideError);
            break;
        case TransferOutcome::no_program:
            door::log_line(program + " Not found in your DOS Path...");
            console::send_string(kBbsSideError);
            break;
        case TransferOutcome::start_failed: door::log_line("DOS error executing " + program); break;
        case TransferOutcome::program_failed:
            door::log_line(program + " executed but returned an error other than 0 (Zero)");
            break;
    }
}

}  // namespace validation
