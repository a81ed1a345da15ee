// The sample BBS: a small host BBS with a new caller waiting for validation and a door
// directory with its screens, lists, templates and rules.
#include "tools/mkbbs/description.h"
#include "tools/mkbbs/dsz_script.h"

namespace mkbbs {

namespace {

constexpr std::string_view kSample = R"(# The Quorix sample BBS.
#
# User 123, JOHN SMITH, is a new caller waiting for validation: his security level is the
# one of record 0, his voice number 555-123-4567 turns into the local number 123-4567
# through QRIXFON.LST, and his password is SECRET. User 124, MARY JONES, is on the
# pre-validation list with key B. Users 1 (the sysop) and 2 are validated already.

[bbs]
drive = C: demo-bbs
bbs_dir = C:\BBS
door_dir = C:\DOOR

[status]
bbs_name = The Friendly Fox BBS
sysop_name = Fred Fox
first_data_dir = C:\BBS\DATA\
second_data_dir = C:\BBS\DATA2\
return_label = MAINMENU
string@0 = The Friendly Fox BBS, Foxboro
string@260 = Foxboro, MA
string@341 = 508-555-0100
u8@856 = 1
u8@857 = 2
real@3551 = 10452
u16@3585 = 214
u8@3628 = 1

[user 0]
security_level = 10
download_security_level = 10

[user 1]
real_name = FRED FOX
location = FOXBORO, MA
password = DEN
voice_phone = 508-555-0100
data_phone = 508-555-0101
security_level = 255
download_security_level = 255
flags = ABCDEFGHIJKLMNOPQRSTUVWXYZ
option_bits = 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23

[user 2]
real_name = ALICE BROWN
location = SPRINGFIELD, IL
password = WONDER
voice_phone = 555-222-1111
data_phone = 555-222-1111
sysop_comment = Quorix| 555-222-1111 03/01/92
security_level = 50
download_security_level = 50
key_value_1 = 90
key_value_2 = 60
key_value_3 = 30
flags = AB
option_bits = 0 2 16

[user 123]
real_name = JOHN SMITH
location = SPRINGFIELD, IL
password = SECRET
voice_phone = 555-123-4567
security_level = 10
download_security_level = 10
minutes_used = 15
option_bits = 3 17
string@0 = JOHNNY
u16@198 = 4
string@232 = 62704
real@446 = 1024.75

[user 124]
real_name = MARY JONES
location = SHELBYVILLE, IL
password = LAMB
voice_phone = 555-222-3333
security_level = 10
download_security_level = 10

[key ~]
security_level = 50
download_security_level = 50
key_value_1 = 90
key_value_2 = 60
key_value_3 = 30
flags = AB
option_bits = 0 2

[key A]
security_level = 30
download_security_level = 20
key_value_1 = 45
key_value_2 = 30
key_value_3 = 10
flags = A
option_bits = 0

[key B]
security_level = 80
download_security_level = 80
key_value_1 = 120
key_value_2 = 90
key_value_3 = 60
flags = ABC
option_bits = 0 2 5

[board]
board_marker_a = 1
board_directory = C:\BBS\MSGS\GENERAL\

[board]
board_marker_a = 1
board_marker_b = 1
board_directory = C:\BBS\MSGS\EMAIL\

[notice]
notice_user = 1
notice_text = Sysop meeting on Friday at 8 in the chat room.

[file QRIXOPEN.MSG]
|^L
|   Welcome to ^SB, ^UU!
|
|   Before you get full access, ^SS wants to be sure of your phone number.
|   This door hangs up and calls you back at the number you confirm.
|
|   The number in your record is ^UP.
|

[file QRIXOPEN.CLR]
|^[[2J^[[1;33m   Welcome to ^[[1;37m^SB^[[1;33m, ^UU!^[[0m
|
|^[[36m   Before you get full access, ^SS wants to be sure of your phone number.
|   This door hangs up and calls you back at the number you confirm.^[[0m
|
|^[[32m   The number in your record is ^[[1;32m^UP^[[0;32m.^[[0m
|

[file OKAY2VAL.MSG]
|
|   ^TV is a local call for ^SB.
|   Have your modem ready to answer when the phone rings.
|

[file OKAY2VAL.CLR]
|
|^[[1;32m   ^TV^[[0;32m is a local call for ^SB.
|   Have your modem ready to answer when the phone rings.^[[0m
|

[file AFTERVAL.MSG]
|
|   Congratulations, ^UR! Your number ^TV is verified.
|   Your security level is now ^US. Enjoy ^SB!
|

[file AFTERVAL.CLR]
|
|^[[1;33m   Congratulations, ^UR!^[[0;33m Your number ^TV is verified.
|   Your security level is now ^[[1;37m^US^[[0;33m. Enjoy ^SB!^[[0m
|

[file TRASHFON.MSG]
|
|   Sorry, ^UU: ^TV has been validated as often as ^SB allows.
|   Leave ^SS a message if you think this is wrong.
|

[file TRASHFON.CLR]
|
|^[[1;31m   Sorry, ^UU:^[[0;31m ^TV has been validated as often as ^SB allows.
|   Leave ^SS a message if you think this is wrong.^[[0m
|

[file NOTLOCAL.MSG]
|
|   Sorry, ^UU: ^TV is not a local call for ^SB,
|   so we cannot call you back. ^SS will look at your account.
|

[file NOTLOCAL.CLR]
|
|^[[1;31m   Sorry, ^UU:^[[0;31m ^TV is not a local call for ^SB,
|   so we cannot call you back. ^SS will look at your account.^[[0m
|

[file PREVALED.MSG]
|
|   Welcome, ^UR! ^SS has pre-validated your number ^TV.
|   Your security level is now ^US.
|

[file PREVALED.CLR]
|
|^[[1;36m   Welcome, ^UR!^[[0;36m ^SS has pre-validated your number ^TV.
|   Your security level is now ^[[1;37m^US^[[0;36m.^[[0m
|

[file QRIX_BAD.FON]
|555-555-1212

[file PRE_VAL.LST]
|* 555-444-5555 OLD CALLER KEY=A
|555-222-3333 MARY JONES KEY=B

[file QRIXFON.LST]
|1-555-/

[file VALDUSER.TPL]
|Dear ^UR,
|
|your phone number ^TV was verified by a callback, and your account
|on ^SB now has security level ^US.
|
|Enjoy your stay!
|^SS

[file NOTLOCAL.TPL]
|Dear ^UR,
|
|^TV is not a local call for ^SB, so it could not be verified by a
|callback. I will look at your account myself.
|^SS

[file QRIXTRSH.TPL]
|Dear ^UR,
|
|^TV has been validated on ^SB as often as the board allows already.
|Please write to me if you think this is wrong.
|^SS

[file MYRULES.TXT]
|The rules of The Friendly Fox BBS
|
|1. Be kind to the other callers.
|2. One account per person.
|3. Upload what you may share, nothing else.
)";

}  // namespace

std::string_view sample_text() { return kSample; }

Description sample() {
    Description d = parse_description(kSample);
    // The transfer program of the rules download: contrib/dsz, lrzsz's sender for DSZ.
    d.put_file("C:\\BBS\\DSZ.COM", kDszScript);
    return d;
}

}  // namespace mkbbs
