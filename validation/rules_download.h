// The rules download: after a validation, the BBS rules file offered to the caller through
// the external transfer program GSZ or DSZ, which takes the caller's line for the transfer
// and is judged by its exit code.
#pragma once

#include <string>
#include <string_view>

namespace validation {

// What came of a run of the transfer program.
enum class TransferOutcome : int {
    transferred = 0,     // the program ran and ended with exit code 0
    no_rules_file = 1,   // the rules file does not exist
    no_program = 2,      // the program was found nowhere
    start_failed = 3,    // DOS could not start it
    program_failed = 4,  // it ran, and its termination word is not 0
};

// Asks the caller whether to download the rules: an N ends the door normally; a Y shows the
// protocol menu and runs the transfer program on the caller's line, then logs the outcome
// and tells the caller, and returns.
void offer_rules_download();

// Sends the prompt, then waits for a key in `allowed` (upper case), taking lower case as
// upper case; echoes it, ends the line and returns it. Other keys are ignored, not echoed.
// The carrier and the timers are watched meanwhile.
char choose_key(std::string_view prompt, std::string_view allowed);

// Where the program (a base name, "GSZ" or "DSZ") is: bbs_dir\NAME.COM, bbs_dir\NAME.EXE,
// then NAME.COM and NAME.EXE each by the DOS path search (the current directory, then the
// PATH's directories in order). The first hit, at most 79 characters; "" for none. The
// search leaves the last DOS error as the BBS directory's tests left it.
std::string find_transfer_program(std::string_view program, std::string_view bbs_dir);

// The DOS path search for a file name: the name itself (the current directory), then each
// directory of `directories` (";" between them) with a "\" put between unless it ends in
// "\" or ":". A hit exists and is neither a directory nor a volume label. "" for none.
std::string dos_path_search(std::string_view name, std::string_view directories);

// Runs the transfer program with the command tail + the rules file on the caller's line.
TransferOutcome run_transfer_program(std::string_view program, std::string_view tail,
                                     std::string_view rules_file, std::string_view bbs_dir);

}  // namespace validation
