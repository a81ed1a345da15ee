#!/usr/bin/env python3
"""Writes the seed corpus of each fuzz target into corpus/<target>/ (run from anywhere).

The seeds follow each target's input layout (the comment at the top of its .cpp) and hold
the door's ordinary cases; the fuzzer grows the rest from them."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, seeds):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def counted(text):
    return bytes([len(text)]) + text


def string_field(record, offset, width, text):
    record[offset] = len(text)
    record[offset + 1:offset + 1 + len(text)] = text


def real48(value):
    """The 6-byte real of a value (nonzero), as the records store it."""
    import math
    m, e = math.frexp(abs(value))
    fraction = round((2 * m - 1) * (1 << 39))
    out = bytearray([e - 1 + 129]) + fraction.to_bytes(5, "little")
    if value < 0:
        out[5] |= 0x80
    return bytes(out)


door_window = bytes([0, 79, 2, 20])  # columns 1-80, rows 3-23
write("ansi_local", {
    "colours": door_window + b"\x1b[2J\x1b[1;31mRed\x1b[0m \x1b[44;33mYellow\x1b[5mBlink\x1b[7mRev\x1b[m\r\n",
    "cursor": door_window + b"\x1b[10;20H*\x1b[s\x1b[5A\x1b[3C\x1b[2B\x1b[4D\x1b[u\x1b[K\x1b[H\x1b[;5f",
    "lines": door_window + b"\x1b[5;1H\x1b[3L\x1b[2M\x1b[6n\x1b[1J\x1b[J\x1b[0J\x1b[2K",
    "quote": door_window + b"\x1b[\"hello;world\"m\x1b[=7h\x1b[?7l\x1b[p\x1bX\x1b[Z",
    "scroll": door_window + (b"line of text that is long enough to wrap " * 3 + b"\r\n") * 30,
    "controls": door_window + b"a\tb\x08\x08c\x07\rd\ne\x1b",
    "small": bytes([30, 9, 10, 4]) + b"\x1b[2J0123456789abcdefghij\x1b[99;99H\x1b[99B\x1b[99C+",
    "corner": bytes([79, 0, 24, 0]) + b"xyz\x1b[D\x1b[A\x1b[L\x1b[M",
})

user = bytearray(585)
string_field(user, 37, 36, b"JOHN SMITH")
string_field(user, 136, 30, b"SPRINGFIELD, IL")
string_field(user, 219, 12, b"555-123-4567")
user[446:452] = real48(1024.75)
user[452:458] = real48(-7.9)
user[464:466] = struct.pack("<h", -2)
user[497] = 10
user[500], user[501] = 3, 14
status = bytearray(6253)
string_field(status, 858, 48, b"The Friendly Fox BBS")
string_field(status, 909, 77, b"Fred Fox")
string_field(status, 814, 41, b"C:\\BBS\\DATA\\")
status[3551:3557] = real48(123456.5)
status[3585:3587] = struct.pack("<H", 214)


def macro_seed(flags, line, dial=b"555-1234", password=b"SECRET", records=True):
    out = bytes([flags]) + struct.pack("<H", len(line)) + line + counted(dial) + counted(password)
    if records:
        out += bytes(user) + bytes(status)
    return out


write("screen_macros", {
    "user": macro_seed(0, b"Hello \x15R from \x15C, you are user \x15# (\x15X) \x156 \x154"),
    "status": macro_seed(0, b"\x13B run by \x13S; data in \x13G; \x133 \x135 \x13H"),
    "verify": macro_seed(1, b"We call \x14V with password \x14P."),
    "pause": macro_seed(2, b"before\x10xafter\x0cFtext"),
    "nested": macro_seed(0, b"\x14V\x14V", dial=b"\x15R\x13B\x14V"),
    "long": macro_seed(0, b"." * 240 + b"\x13B\x15R"),
    "plain": macro_seed(0, b"no codes here", records=False),
})

write("number_lists", {
    "bad": counted(b"555-1?1?") + counted(b"1-800-555-1212") + b"JOHN SMITH",
    "plain": counted(b"976-") + counted(b"1-212-976-1234") + b"JOHN SMITH",
    "preval": counted(b"555-1234 john smith key=b") + counted(b"555-1234") + b"JOHN SMITH",
    "rule": counted(b"1-212- / ") + counted(b"1-212-555-1234") + b"",
    "rule2": counted(b"1-800/9,1-800-") + counted(b"1-800-555-0000") + b"",
    "trash": counted(b"555-1234") + counted(b"1-555-1234") + b"",
    "keyend": counted(b"555-1234 JOHN SMITH KEY=") + counted(b"555-1234") + b"JOHN SMITH",
})

config = bytearray(390)
string_field(config, 0, 40, b"C:\\BBS")
string_field(config, 41, 78, b"ATM1X4V1S0=0H0")
string_field(config, 120, 30, b"ATDT")
config[151:164] = bytes([ord("~"), 5, 1, 3, 1, 1, 1, 0, 2, 0, 1, 2, 0])
string_field(config, 164, 8, b"QRIXOPEN")
string_field(config, 297, 78, b"QUORIX10.LOG")
string_field(config, 377, 12, b"QRIXTRSH.FON")
write("record_fields", {
    "config": bytes([3, 0, 0, 8, 0]) + bytes(config),
    "user": bytes([0, 37, 0, 36, 0]) + bytes(user),
    "real": bytes([3, 0, 0, 6, 0]) + real48(1024.75) + real48(-7.9) + bytes([0, 1, 2, 3, 4, 5]),
    "sets": bytes([3, 0, 0, 4, 0]) + bytes([0xFE, 0xFF, 0xFF, 0x07, 0xFF, 0xFF, 0xFF]),
    "past": bytes([0, 0xF0, 0xFF, 0x10, 0x00]) + b"short",
    "status": bytes([0, 0x5A, 0x03, 0x30, 0x00]) + bytes(status),
    "length": bytes([1, 2, 0, 0xFF, 0xFF]) + bytes([0, 0, 200]) + b"text",
})

write("modem_result", {name: text for name, text in {
    "connect": b"CONNECT 2400", "nocarrier": b"NO CARRIER", "one": b"1", "blanks": b"  12",
    "busy": b"BUSY", "ringing": b"RINGING", "ring": b"RING", "ok": b"OK", "error": b"ERROR",
    "nodial": b"NO DIALTONE ERROR", "voice": b"VOICE", "noanswer": b"NO ANSWER",
    "large": b"00000000099999999", "carrier": b"Quorix Carrier Detect", "four": b"4",
    "eleven": b"11", "empty": b"",
}.items()})

text = b"first line\r\nsecond line\r\n\r\nlast line without end"
write("text_file", {
    "crlf": b"\x01" + text,
    "crlf_plain": b"\x06" + text,
    "lf": b"\x01one\ntwo\nthree\r\nfour",
    "ctrlz": b"\x07before\r\n\x1aafter\r\n",
    "long": b"\x01" + b"x" * 300 + b"\r\n" + b"y" * 255 + b"\r\n" + b"z" * 256,
    "chunk": b"\x00" + b"a" * 4094 + b"\r\n" + b"b" * 4095 + b"\r\nend",
    "cr": b"\x03\r\r\r\n\n\r",
    "empty": b"\x01",
})

write("dos_names", {
    "status": b"\x00" + counted(b"*.DAT") + b"C:\\DOOR\\STATUS.DAT",
    "long": b"\x01" + counted(b"QUORIXACTIVITY.*") + b"..\\QuorixActivity.log",
    "new": b"\x01" + counted(b"NEW*.T?T") + b"NEWFILE.TXT",
    "newlong": b"\x03" + counted(b"*.*") + b"QuorixNewLongName.logfile",
    "drive": b"\x01" + counted(b"?") + b"D:\\X",
    "dots": b"\x05" + counted(b"A.B") + b"a.b.c",
    "updown": b"\x00" + counted(b"README") + b"\\DOOR\\Sub\\..\\..\\README",
    "refused": b"\x07" + counted(b"x") + b"x/y;z",
    "sub": b"\x07" + counted(b"*") + b"Sub\\new.dat",
    "root": b"\x01" + counted(b"") + b"C:\\",
    "relative": b"\x01" + counted(b"") + b"c:..\\..\\..\\up.txt",
})


def keys(*codes):
    return b"".join(struct.pack("<H", c) for c in codes)


def typed(text):
    return keys(*[(0x1E00 | c) for c in text])


ENTER, ESC, BS, DEL, INS, LEFT, RIGHT, HOME, END = (0x1C0D, 0x011B, 0x0E08, 0x5300, 0x5200,
                                                    0x4B00, 0x4D00, 0x4700, 0x4F00)
write("field_entry", {
    "type": bytes([8, 0x0F, 0, 9, 0]) + counted(b"Name? : ") + counted(b"") + typed(b"JOHN"),
    "edit": bytes([12, 0x1F, 0, 4, 0]) + counted(b"Path: ") + counted(b"C:\\BBS")
            + keys(HOME, RIGHT, RIGHT, DEL, INS) + typed(b"X") + keys(END, BS, LEFT, INS) + typed(b"YZ"),
    "escape": bytes([5, 0x0F, 10, 20, 1]) + counted(b"? ") + counted(b"abc") + typed(b"d") + keys(ESC),
    "wide": bytes([255, 0x70, 0, 24, 1]) + counted(b"Long: ") + counted(b"x" * 200) + typed(b"y" * 60),
    "edge": bytes([40, 0x0F, 70, 0, 0]) + counted(b"at the right edge") + counted(b"0123456789")
            + keys(END, RIGHT, RIGHT, 0x0000, 0x0F09, BS, BS, BS),
    "initial": bytes([3, 0x0F, 0, 0, 0]) + counted(b"") + counted(b"longer than the width"),
})
