#!/usr/bin/env python3
"""The yardstick of the corpus benchmark (bench/corpus_speed): what it costs
a plain Python reader to decode every design, drawing nothing, for
fenwix-preview to be compared with.

Each file named is read by its extension's format and decoded, record by
record as the engine's converters decode it, into a list of absolute
stitches (x, y, command) in tenths of a millimetre, Y upwards. Prints the
number of files, of stitches and of files that could not be read.

    python3 bench/read_corpus.py FILE...
"""
import math
import os
import struct
import sys

# Where the engine writes a marker, a trim; a change to a numbered needle is
# a plain colour change here.
STITCH, JUMP, TRIM, COLOR, END = range(5)

ONE_METRE = 10000
# A longer move fails the design anyway; bounding it keeps the sums small.
LONGEST_MOVE = 2 * ONE_METRE + 1


def within_metre(d):
    """A move of more than a metre on an axis is no move on it."""
    return d if abs(d) <= ONE_METRE else 0


class NotADesign(Exception):
    pass


class Design:
    """The stitches read so far and where the needle is."""

    def __init__(self):
        self.stitches = []
        self.x = 0
        self.y = 0

    def move(self, dx, dy, command=STITCH):
        self.x += dx
        self.y += dy
        self.stitches.append((self.x, self.y, command))

    def mark(self, command):
        self.stitches.append((self.x, self.y, command))

    def take_back(self):
        self.stitches.pop()
        if self.stitches:
            self.x, self.y = self.stitches[-1][:2]
        else:
            self.x = self.y = 0

    def end(self):
        if not self.stitches or self.stitches[-1][2] != END:
            self.mark(END)
        return self.stitches


def signed8(b):
    return b - 256 if b & 0x80 else b


def u16le(data, at):
    return int.from_bytes(data[at:at + 2], "little")


def i16le(data, at):
    return int.from_bytes(data[at:at + 2], "little", signed=True)


def i32le(data, at):
    return int.from_bytes(data[at:at + 4], "little", signed=True)


def offset_at(data, at):
    """A file offset stored as int32 at `at`; a negative one counts as 0."""
    if at + 4 > len(data):
        raise NotADesign("too short for its offset")
    return max(i32le(data, at), 0)


def clamp(v, limit):
    return max(-limit, min(limit, v))


def command_of_kind(kind):
    """The command of a stitch-record kind (the flag byte & 0x9F)."""
    if kind == 0x98:
        return END
    if kind in (0x81, 0x83, 0x85):
        return JUMP
    if kind in (0x86, 0x87):
        return TRIM
    if 0x88 <= kind <= 0x91:
        return COLOR
    return STITCH


# ---------------------------------------------------------------------------
# Tajima .dst .tap .exy .t01: balanced-ternary records of three bytes.

# The weight of every balanced-ternary digit: (byte, bit, dx, dy).
TAJIMA_DIGITS = (
    (0, 0x01, 1, 0), (0, 0x02, -1, 0), (0, 0x04, 9, 0), (0, 0x08, -9, 0),
    (1, 0x01, 3, 0), (1, 0x02, -3, 0), (1, 0x04, 27, 0), (1, 0x08, -27, 0),
    (2, 0x04, 81, 0), (2, 0x08, -81, 0),
    (0, 0x80, 0, 1), (0, 0x40, 0, -1), (0, 0x20, 0, 9), (0, 0x10, 0, -9),
    (1, 0x80, 0, 3), (1, 0x40, 0, -3), (1, 0x20, 0, 27), (1, 0x10, 0, -27),
    (2, 0x20, 0, 81), (2, 0x10, 0, -81),
)


def tajima_step(b0, b1, b2):
    """(dx, dy) of a record, or None when a plus and a minus bit of one
    digit are both set (the record is passed over)."""
    if b0 & (b0 >> 1) & 0x55 or b1 & (b1 >> 1) & 0x55:
        return None
    record = (b0, b1, b2)
    dx = dy = 0
    for byte, bit, weight_x, weight_y in TAJIMA_DIGITS:
        if record[byte] & bit:
            dx += weight_x
            dy += weight_y
    return dx, dy


def tajima_command(b2):
    if b2 == 0xF3:
        return END
    listed = b2 & 0x03 == 0x03 and b2 & 0x30 != 0x30 and b2 & 0x0C != 0x0C
    if not listed:
        return None
    return {0: STITCH, 2: JUMP, 3: COLOR}.get(b2 >> 6)


# A jump of (+13, -1) undone at once by (-13, +1) is a trim.
OUT_JUMP = (JUMP, 13, -1)
BACK_JUMP = (JUMP, -13, 1)


def read_tajima(data, start):
    design = Design()
    # The start of a design reads as if two jumps had just been made.
    last = (JUMP, 0, 0)
    before_last = JUMP
    for i in range(start, len(data) - 2, 3):
        b0, b1, b2 = data[i], data[i + 1], data[i + 2]
        step = tajima_step(b0, b1, b2)
        if step is None:
            if b2 == 0xF3:
                break
            continue
        dx, dy = step
        command = tajima_command(b2)
        if command is None:
            if dx == 0 and dy == 0:
                continue
            command = STITCH
        record = (command, dx, dy)
        if record == BACK_JUMP and last == OUT_JUMP:
            design.take_back()
            design.mark(TRIM)
            before_last, last = before_last, (TRIM, 0, 0)
            continue
        if command == JUMP and last[0] == JUMP and before_last not in (JUMP, TRIM):
            # A run of jumps begins with the last one: a trim goes first.
            design.take_back()
            design.mark(TRIM)
            design.move(last[1], last[2], JUMP)
        design.move(dx, dy, command)
        before_last, last = last[0], record
        if command == END:
            break
    return design.end()


# ---------------------------------------------------------------------------
# Barudan .dsb .uxy .dat .t03: records already in the stitch-record layout.

def is_foreign_dat(data):
    """A .dat file of another machine: its first flag byte lacks bit 7, or it
    is built of 6-byte entries whose second flag byte lacks it too."""
    if data and not data[0] & 0x80:
        return True
    return (len(data) >= 6 and not data[3] & 0x80 and len(data) % 6 == 0
            and data[5] == 0)


def read_barudan(data, start, dat=False):
    if dat and is_foreign_dat(data):
        raise NotADesign("not a Barudan .dat")
    design = Design()
    for i in range(start, len(data) - 2, 3):
        flags, ay, ax = data[i], data[i + 1], data[i + 2]
        dx = -ax if flags & 0x20 else ax
        dy = -ay if flags & 0x40 else ay
        kind = flags & 0x9F
        if kind == 0x92:
            # A needle-bank prefix: no stitch of its own.
            design.x += dx
            design.y += dy
            continue
        design.move(dx, dy, command_of_kind(kind))
        if kind == 0x98:
            break
    return design.end()


# ---------------------------------------------------------------------------
# ZSK .dsz .fxy .t04 .t05: |dY|, |dX| and a command byte.

def zsk_command(c):
    if c == 0x80:
        return STITCH
    if c == 0x81:
        return JUMP
    if 0x82 <= c <= 0x8F:
        return COLOR
    if c in (0x90, 0x91):
        return END
    if c in (0x9B, 0x9C):
        return TRIM
    return None


# After 0x93 (a needle of the upper bank), these commands stand on their
# own; any other is the needle's number and is consumed with it.
ZSK_STANDALONE = {0x80, 0x81, 0x82, 0x83, 0x90, 0x91, 0x93, 0x9B, 0x9C}


def read_zsk(data, start):
    design = Design()
    i = start
    while i + 3 <= len(data):
        m1, m2, f = data[i], data[i + 1], data[i + 2]
        i += 3
        dx = -m2 if f & 0x40 else m2
        dy = -m1 if f & 0x20 else m1
        c = f & 0x9F
        if c == 0x93:
            design.move(dx, dy, COLOR)
            if i + 3 <= len(data) and data[i + 2] & 0x9F not in ZSK_STANDALONE:
                i += 3
            continue
        command = zsk_command(c)
        if command is None:
            if m1 or m2:
                design.move(dx, dy)
            continue
        design.move(dx, dy, command)
        if command == END:
            break
    return design.end()


# ---------------------------------------------------------------------------
# Melco .exp, Data-Stitch .stx: signed byte pairs, 0x80 escapes.

def read_exp(data, start):
    design = Design()
    change = jump = trim_check = False
    for i in range(start, len(data) - 1, 2):
        a, b = data[i], data[i + 1]
        if a == 0x80:
            if b <= 0x0F and b % 2 == 1:
                change = True
            elif b in (0x02, 0x04, 0x06):
                jump = True
            elif b == 0x80:
                trim_check = True
            continue
        dx, dy = signed8(a), signed8(b)
        trim = trim_check and dx == 7 and dy == 0
        trim_check = False
        if trim:
            dx = dy = 0
        if change:
            command = COLOR
        elif trim:
            command = TRIM
        elif jump:
            command = JUMP
        else:
            command = STITCH
        change = jump = False
        design.move(dx, dy, command)
    # No end code: the end of the file ends the design.
    design.mark(END)
    return design.stitches


def read_stx(data):
    return read_exp(data, offset_at(data, 20))


# ---------------------------------------------------------------------------
# Pfaff .ksm: direction bits that toggle, and a jump mode.

def read_ksm(data):
    design = Design()
    jump_mode = True
    x_negative = y_negative = False
    previous_f = 0x80
    for i in range(512, len(data) - 2, 3):
        m1, m2, f = data[i], data[i + 1], data[i + 2]
        c = f & 0x9F
        write = True
        if c == 0x80:
            command = JUMP if jump_mode else STITCH
        elif c == 0x87:
            write = False
        elif c == 0x88:
            command = END
        elif 0x8B <= c <= 0x90 or c in (0x9B, 0x9D, 0x9E):
            command = COLOR
            jump_mode = True
        elif c == 0x93:
            design.mark(TRIM)
            command = JUMP
            jump_mode = True
        elif c == 0x97:
            command = JUMP
            jump_mode = True
        elif c in (0x98, 0x99):
            command = STITCH
            jump_mode = False
        else:
            command = JUMP
        # Directions turn on every change of their bit, also where nothing is written.
        if (f ^ previous_f) & 0x40:
            x_negative = not x_negative
        if (f ^ previous_f) & 0x20:
            y_negative = not y_negative
        previous_f = f
        if not write:
            continue
        design.move(-m2 if x_negative else m2, -m1 if y_negative else m1, command)
        if command == END:
            break
    return design.end()


# ---------------------------------------------------------------------------
# Toyota .10o: stitch-record layout with the machine's own commands.

TOYOTA_COMMANDS = {0x80: STITCH, 0x81: TRIM, 0x85: COLOR, 0x87: END, 0x90: JUMP}


def read_toyota(data):
    design = Design()
    for i in range(0, len(data) - 2, 3):
        f, m1, m2 = data[i], data[i + 1], data[i + 2]
        command = TOYOTA_COMMANDS.get(f & 0x9F)
        if command is None:
            continue
        if command == END:
            # The end takes no sign bits.
            design.move(m2, m1, END)
            break
        design.move(-m2 if f & 0x20 else m2, -m1 if f & 0x40 else m1, command)
    return design.end()


# ---------------------------------------------------------------------------
# Pfaff .pcs (little-endian) and .pcm (big-endian): absolute positions.

def read_pfaff(data, order, color_entry_size):
    design = Design()
    # The needle starts at a point fixed by the hoop.
    prev_x, prev_y = (400, 400) if len(data) > 1 and data[1] == 2 else (600, 575)
    color_count = int.from_bytes(data[2:4], order) if len(data) >= 4 else 0
    start = 4 + color_entry_size * color_count + 2
    record = struct.Struct("<iiB" if order == "little" else ">iiB")

    def move_to(x, y, jump):
        nonlocal prev_x, prev_y
        dx, dy = within_metre(x - prev_x), within_metre(y - prev_y)
        if dx or dy:
            design.move(dx, dy, JUMP if jump else STITCH)
        prev_x, prev_y = x, y

    # A run of records at raw (0, 0), the hoop corner, is held back: at the
    # end of the file it is no part of the design.
    corner_run = corner_jump = False
    first = True
    for i in range(start, len(data) - 8, 9):
        x, y, kind = record.unpack_from(data, i)
        if kind == 3:
            if corner_run:
                move_to(0, 0, corner_jump)
                corner_run = False
            # A change in front of everything needs no record of its own.
            if not first:
                design.mark(COLOR)
        elif x == 0 and y == 0:
            if not corner_run:
                corner_jump = kind == 4
            corner_run = True
        else:
            if corner_run:
                move_to(0, 0, corner_jump)
                corner_run = False
            # 1/256 of 1/6 mm to tenths of a millimetre.
            move_to(round(x * 5 / 768), round(y * 5 / 768), kind == 4)
        first = False
    design.mark(END)
    return design.stitches


# ---------------------------------------------------------------------------
# Brother .pes .pec .phc: the PEC stitch block.

PES_HOOPS = {(100, 100): 0, (130, 180): 1, (180, 130): 14, (100, 172): 10,
             (172, 100): 12, (130, 300): 11, (300, 130): 13, (160, 260): 15,
             (260, 160): 16}
ROTATED_HOOPS = {12, 13, 14, 16}
POSITION_STEPS = {10: 360, 12: 360, 11: 600, 13: 600}


def read_pes_header(data):
    """(PEC offset or None, hoop code, block count)."""
    pec = i32le(data, 8) if len(data) >= 12 else -1
    version = data[4:8]
    hoop, blocks = 0, 1
    if version == b"0001":
        return (pec if pec >= 0 else None), (data[12] if len(data) > 12 else 0), 1
    at = 12
    if version != b"0020":
        blocks = u16le(data, 12) if len(data) >= 14 else 0
        at = 16
        if version not in (b"0025", b"0030"):
            # Five texts, each behind its length byte, and two more bytes.
            for _ in range(5):
                if at >= len(data):
                    at = len(data) + 1
                    break
                at += 1 + data[at]
            at += 2
    if at + 4 <= len(data):
        hoop = PES_HOOPS.get((u16le(data, at), u16le(data, at + 2)), 0)
    return (pec if pec >= 0 else None), hoop, blocks


class PecReader:
    def __init__(self, data, design, phc, hoop, pec_start):
        self.data = data
        self.design = design
        self.phc = phc
        self.rotated = hoop in ROTATED_HOOPS
        self.step = POSITION_STEPS.get(hoop, 0)
        self.pec_start = pec_start
        self.jump = False
        self.dx_total = self.dy_total = 0

    def move(self, dx, dy):
        # Every move counts towards the block's displacement before the turn.
        self.dx_total += dx
        self.dy_total += dy
        if self.rotated:
            dx, dy = -dy, dx
        self.design.move(clamp(dx, LONGEST_MOVE), clamp(dy, LONGEST_MOVE),
                         JUMP if self.jump else STITCH)
        self.jump = False

    def read(self, block_count):
        data = self.data
        multi = self.step != 0
        previous = 0
        if multi:
            # The top position lies a step up, the bottom one a step down.
            at = self.pec_start + 36
            previous = data[at] if at < len(data) else 1
            if previous in (0, 2):
                self.jump = True
                self.move(0, self.step if previous == 0 else -self.step)
        self.dx_total = self.dy_total = 0
        while True:
            previous = self.read_block(previous)
            if block_count > 0:
                block_count -= 1
            if not multi or block_count == 0 or len(data) <= self.pec_start:
                break

    def read_block(self, previous):
        data = self.data
        if self.phc:
            position, width, height, at = self.phc_header()
            last_code = 0
        else:
            header = data[self.pec_start:self.pec_start + 528].ljust(528, b"\0")
            position, last_code = header[36], header[48]
            width, height = u16le(header, 520), u16le(header, 522)
            at = self.pec_start + 528
        if self.dx_total or self.dy_total:
            # Back to the origin and on to this block's position.
            self.design.mark(COLOR)
            self.jump = True
            self.move(-self.dx_total, -self.dy_total - (position - previous) * self.step)
        used = self.stitch_bytes(at, width, height)
        if not self.phc:
            self.pec_start += used + 528 + 228 * (last_code + 2)
        return position

    def phc_header(self):
        """(position, width, height, where the stitch bytes start)."""
        data = self.data
        at = self.pec_start
        count = data[at] if at < len(data) else 0
        at += 1
        at += count or 1
        if at + 13 > len(data):
            return 0, 0, 0, len(data)
        width, height = u16le(data, at + 9), u16le(data, at + 11)
        at += 13
        seen_a = seen_b = False
        while not (seen_a and seen_b) and at + 2 <= len(data):
            word = u16le(data, at)
            at += 2
            seen_a = seen_a or word == 0x01B0
            seen_b = seen_b or word == 0x01E0
        if not (seen_a and seen_b):
            at = len(data)
        return 0, width, height, at

    def stitch_bytes(self, at, width, height):
        """Decodes the stitch bytes from `at`; returns how many were read."""
        data = self.data
        x_turn = True
        long_pending = False
        first_pair = True
        skip = 0
        value = x = 0
        self.jump = True  # every block starts with a jump
        self.dx_total = self.dy_total = 0
        start = at
        while at < len(data):
            b = data[at]
            at += 1
            if skip:
                skip -= 1
                continue
            if long_pending:
                long_pending = False
                value |= b
                if value & 0x800:
                    value -= 4096
            elif b == 0xFE:
                self.design.mark(COLOR)
                skip = 2
                self.jump = True
                continue
            elif b == 0xFF:
                break
            elif b & 0x80:
                long_pending = True
                if b & 0xF0 == 0xA0:
                    self.jump = True
                value = (b & 0x0F) << 8
                continue
            else:
                value = b - 128 if b & 0x40 else b
            if x_turn:
                x = value
            else:
                y = -value
                if first_pair:
                    # The first move starts from the design's corner.
                    first_pair = False
                    x -= width // 2
                    y += height // 2
                self.move(x, y)
            x_turn = not x_turn
        return at - start


def read_pes_segments(data):
    """A .pes whose PEC block is unusable, from its sewing segments."""
    section = data.find(b"CSewSeg")
    if section < 0:
        raise NotADesign("no PEC block and no sewing segments")
    limit = int.from_bytes(data[8:12].ljust(4, b"\0"), "little", signed=True)
    design = Design()
    reader = SegmentReader(data, design, limit)
    reader.read_objects(section + len(b"CSewSeg"))
    design.mark(END)
    return design.stitches


def nearest_int16(value):
    if not math.isfinite(value):
        return 0
    return wrap16(int(math.fmod(round(value), 65536.0)))


def wrap16(v):
    v &= 0xFFFF
    return v - 0x10000 if v & 0x8000 else v


class SegmentReader:
    def __init__(self, data, design, limit):
        self.data = data
        self.design = design
        self.limit = limit
        self.header_pending = False  # carries from one object to the next
        self.color = 0
        self.prev_x = self.prev_y = 0

    def read_objects(self, p):
        data = self.data
        index = 0
        while True:
            # The translation lies 41 bytes before the section name's end for
            # the first object, 30 bytes before the data of a later one.
            back = 41 if index == 0 else 30
            p = max(p, back)
            floats = data[p - back:p - back + 8].ljust(8, b"\0")
            fx, fy = struct.unpack("<ff", floats)
            self.offset_x, self.offset_y = nearest_int16(fx), nearest_int16(fy)
            self.first = index == 0
            self.segment_end = 0
            self.jump = False
            self.jump_segment = False
            self.after_header = False
            p = max(p - 2, 0)
            done, p, color_table_count = self.read_segments(p)
            if not done:
                return
            p += 4 * color_table_count - 2
            # Another object follows behind two class references.
            if p + 1 > self.limit or not 0 <= p + 1 < len(data) or data[p + 1] != 0x80:
                return
            p += 64
            if p > self.limit or not 0 < p <= len(data) or data[p - 1] != 0x80:
                return
            index += 1

    def read_segments(self, p):
        """Examines 4-byte groups from p; (done, p, colour table count)."""
        data = self.data
        at = min(p, len(data))
        object_start = True
        while at + 4 <= len(data):
            g0, g1, g2, g3 = data[at], data[at + 1], data[at + 2], data[at + 3]
            at += 4
            if object_start:
                # The object's data begins with a marker, whatever the bytes say.
                g0, g1 = 0x03, 0x80
                object_start = False
            low = g0 | g1 << 8
            high = g2 | g3 << 8
            if g1 & 0xF0 == 0x80:
                self.header_pending = True
                self.jump_segment = g2 == 1
                if self.jump_segment:
                    self.jump = True
            elif self.header_pending:
                self.header_pending = False
                if self.first:
                    self.color = low
                self.segment_end = p + 4 * (1 + high)
                if low != self.color:
                    self.design.mark(COLOR)
                    self.color = low
                self.after_header = True
            elif p == self.segment_end:
                return True, p + 4, low
            else:
                self.point(wrap16(self.offset_x + wrap16(low)),
                           wrap16(-wrap16(high) - self.offset_y))
            p += 4
        return False, p, 0

    def point(self, x, y):
        if self.first:
            # The design's first point is where the needle starts.
            self.prev_x, self.prev_y = x, y
            self.first = False
        elif not self.jump_segment and not self.after_header:
            self.design.move(x - self.prev_x, y - self.prev_y,
                             JUMP if self.jump else STITCH)
            self.prev_x, self.prev_y = x, y
            self.jump = False
        elif self.after_header:
            # A segment's first point repeats where the needle already is.
            self.after_header = False
        # Points of a jump segment are passed over: the next stitch jumps there.


def read_brother(data, kind):
    pec_start, hoop, blocks = 8, 0, 1
    if kind == "pes":
        pec, hoop, blocks = read_pes_header(data)
        if pec is None or pec >= len(data):
            return read_pes_segments(data)
        if data[pec + 514:pec + 517] == b"\x0d\x00\x00":
            return read_pes_segments(data)
        pec_start = pec
    elif kind == "phc":
        base = max(i32le(data, 48), 0) if len(data) >= 52 else 0
        pec_start = base + (194 if data[:8] == b"#PHC0001" else 202)
    design = Design()
    PecReader(data, design, kind == "phc", hoop, pec_start).read(blocks)
    design.mark(END)
    return design.stitches


# ---------------------------------------------------------------------------
# Janome .sew .jef, Elna .emd: signed byte pairs, 0x80 commands.

JANOME_CODES = {"color": 0x01, "jump": 0x02, "merge": None, "end": (0x10,)}
ELNA_CODES = {"color": 0x2A, "jump": 0x80, "merge": 0x7D, "end": (0x90, 0xFD)}


def read_janome_pairs(data, start, codes, correction):
    """One pass over the pairs; `correction` is added to the first move."""
    design = Design()
    pending_x = pending_y = 0
    output_pending = True
    jump = False
    for i in range(start, len(data) - 1, 2):
        a, b = data[i], data[i + 1]
        if a == 0x80:
            if b == codes["color"]:
                design.mark(COLOR)
            elif b == codes["jump"]:
                output_pending = False
                jump = True
            elif b == codes["merge"]:
                output_pending = False
            elif b in codes["end"]:
                break
            continue
        pending_x += signed8(a)
        pending_y += signed8(b)
        if correction:
            pending_x += correction[0]
            pending_y += correction[1]
            correction = None
        if output_pending:
            # After a jump command the next move is merged into the one after it.
            dx, dy = clamp(pending_x, LONGEST_MOVE), clamp(pending_y, LONGEST_MOVE)
            if dx or dy:
                design.move(dx, dy, JUMP if jump else STITCH)
            pending_x = pending_y = 0
            if jump:
                # A zero-length stitch after a jump, as the engine writes it.
                design.mark(STITCH)
                jump = False
        output_pending = True
    design.mark(END)
    return design.stitches


def read_sew(data):
    return read_janome_pairs(data, 7544, JANOME_CODES, (-175, 99))


def read_jef(data):
    return read_janome_pairs(data, offset_at(data, 0), JANOME_CODES, None)


def read_emd(data):
    # Centred on the middle of its extent, known only after a first pass.
    first = read_janome_pairs(data, 48, ELNA_CODES, None)
    xs = [x for x, _, _ in first]
    ys = [y for _, y, _ in first]
    centre_x = round(-(min(xs + [0]) + max(xs + [0])) / 2)
    centre_y = round(-(min(ys + [0]) + max(ys + [0])) / 2)
    return read_janome_pairs(data, 48, ELNA_CODES, (centre_x, centre_y))


# ---------------------------------------------------------------------------
# Husqvarna .hus, Pfaff .vip: three compressed streams.

class BitReader:
    """Bits, most significant first; zero bits once the input is used up."""

    def __init__(self, data, start, end):
        self.data = data
        self.at = start
        self.end = end
        self.bits = 0
        self.count = 0

    def peek(self, n):
        while self.count < n:
            byte = self.data[self.at] if self.at < self.end else 0
            self.at += 1
            self.bits = (self.bits << 8) | byte
            self.count += 8
        return self.bits >> (self.count - n)

    def skip(self, n):
        self.count -= n
        self.bits &= (1 << self.count) - 1

    def take(self, n):
        value = self.peek(n)
        self.skip(n)
        return value


class HuffmanCode:
    """A canonical code, decoded through a table of its longest code's bits."""

    def __init__(self, lengths, only=None):
        self.only = only
        if only is not None:
            return
        counts = [0] * 17
        for length in lengths:
            counts[length] += 1
        counts[0] = 0
        if sum(counts[n] << (16 - n) for n in range(1, 17)) != 1 << 16:
            raise NotADesign("incomplete or over-full code")
        self.bits = max(lengths)
        self.table = [None] * (1 << self.bits)
        code = 0
        for length in range(1, self.bits + 1):
            for symbol, n in enumerate(lengths):
                if n != length:
                    continue
                first = code << (self.bits - length)
                for slot in range(first, first + (1 << (self.bits - length))):
                    self.table[slot] = (symbol, length)
                code += 1
            code <<= 1

    def decode(self, bits):
        if self.only is not None:
            return self.only
        symbol, length = self.table[bits.peek(self.bits)]
        bits.skip(length)
        return symbol


def read_small_code(bits, symbol_count, zero_run_after):
    count = bits.take(5)
    if count == 0:
        only = bits.take(5)
        if only >= symbol_count:
            raise NotADesign("code lengths out of range")
        return HuffmanCode(None, only)
    if count > symbol_count:
        raise NotADesign("code lengths out of range")
    lengths = []
    while len(lengths) < count:
        window = bits.peek(16) & 0xFFFF
        length = window >> 13
        if length == 7:
            # Seven and more: further 1-bits up to a 0-bit.
            mask = 1 << 12
            while window & mask:
                length += 1
                mask >>= 1
        if length > 16:
            raise NotADesign("code lengths out of range")
        bits.skip(3 if length < 7 else length - 3)
        lengths.append(length)
        if len(lengths) == zero_run_after:
            lengths.extend([0] * bits.take(2))
    lengths.extend([0] * (symbol_count - len(lengths)))
    return HuffmanCode(lengths[:symbol_count])


def read_literal_code(bits, length_code):
    count = bits.take(9)
    if count == 0:
        only = bits.take(9)
        if only >= 511:
            raise NotADesign("code lengths out of range")
        return HuffmanCode(None, only)
    lengths = []
    while len(lengths) < count:
        symbol = length_code.decode(bits)
        if symbol > 2:
            lengths.append(symbol - 2)
            continue
        if symbol == 0:
            zeros = 1
        elif symbol == 1:
            zeros = 3 + bits.take(4)
        else:
            zeros = 20 + bits.take(9)
        if len(lengths) + zeros > 511:
            raise NotADesign("code lengths out of range")
        lengths.extend([0] * zeros)
    lengths.extend([0] * (511 - len(lengths)))
    return HuffmanCode(lengths)


def expand(data, start, end, size):
    """Expands the stream in data[start:end] into `size` bytes: blocks of
    Huffman-coded literals and matches over a 26624-byte window."""
    bits = BitReader(data, start, end)
    out = bytearray()
    left_in_block = 0
    while len(out) < size:
        if left_in_block == 0:
            left_in_block = bits.take(16)
            length_code = read_small_code(bits, 19, 3)
            literals = read_literal_code(bits, length_code)
            distances = read_small_code(bits, 17, None)
            if left_in_block == 0:
                raise NotADesign("empty block")
        left_in_block -= 1
        symbol = literals.decode(bits)
        if symbol < 256:
            out.append(symbol)
            continue
        length = symbol - 253
        j = distances.decode(bits)
        distance = (1 << (j - 1)) + bits.take(j - 1) if j else 0
        if distance >= len(out) or distance >= 26624:
            raise NotADesign("match outside the data")
        if length > size - len(out):
            raise NotADesign("data longer than its stated size")
        # A match longer than its distance repeats what it has just written.
        for _ in range(length):
            out.append(out[-distance - 1])
    return out


def read_husvip(data):
    if len(data) < 42:
        raise NotADesign("too short for a header")
    count, colors = struct.unpack_from("<ii", data, 4)
    e1, e2, e3, e4 = struct.unpack_from("<4h", data, 12)
    attributes_at, xs_at, ys_at = struct.unpack_from("<3i", data, 20)
    if not (0 < count <= 1 << 22 and 0 < attributes_at < xs_at < ys_at < len(data)
            and abs(e1 - e3) <= ONE_METRE and e1 * e3 <= 0
            and abs(e2 - e4) <= ONE_METRE and e2 * e4 <= 0 and colors < count):
        raise NotADesign("implausible header")
    # No encoder spends more than 2 bytes an expanded byte: at most twice that,
    # and room for block headers, is read of a stream.
    useful = 4 * count + 64 * 1024
    bounds = (attributes_at, xs_at, ys_at, len(data))
    attributes, xs, ys = (expand(data, bounds[s], min(bounds[s + 1], bounds[s] + useful), count)
                          for s in range(3))
    design = Design()
    for attribute, x, y in zip(attributes, xs, ys):
        dx, dy = signed8(x), signed8(y)
        if attribute == 0x90:
            # Some designs carry their last stitch in the end attribute.
            if dx or dy:
                design.move(dx, dy)
            break
        if attribute == 0x80:
            design.move(dx, dy)
        elif attribute == 0x84:
            design.move(dx, dy, COLOR)
        else:
            design.move(dx, dy, JUMP)
    design.mark(END)
    return design.stitches


# ---------------------------------------------------------------------------
# Bits & Volts .bro: signed byte pairs and control sequences.

def read_bro(data):
    design = Design()

    def move(dx, dy, command):
        design.move(within_metre(dx), within_metre(dy), command)

    at = 256
    end_after_long = False
    while at + 2 <= len(data):
        a, n = data[at], data[at + 1]
        at += 2
        if a != 0x80:
            move(signed8(a), signed8(n), STITCH)
            continue
        # n control bytes, then one long move of two 16-bit values: a jump.
        for control in data[at:at + n]:
            if control in (1, 3):
                design.mark(TRIM)
            elif control == 2 or 0xE0 <= control <= 0xE8:
                design.mark(COLOR)
            elif control == 0x7E:
                end_after_long = True
        at += n
        if at + 4 > len(data):
            break
        move(i16le(data, at), i16le(data, at + 2), JUMP)
        at += 4
        if end_after_long:
            break
    design.mark(END)
    return design.stitches


# ---------------------------------------------------------------------------
# Viking .shv: a picture, colour blocks counting their pairs, byte pairs.

def read_shv(data):
    if len(data) < 87:
        raise NotADesign("too short for a header")
    picture = 87 + data[86] + 2
    if picture > len(data):
        raise NotADesign("too short for a header")
    a, b = data[picture - 2], data[picture - 1]
    if a == 255 and b == 255:
        if picture + 5 > len(data):
            raise NotADesign("too short for a header")
        rows, columns = struct.unpack_from(">HH", data, picture + 1)
        picture_end = picture + 5 + 8 + rows * ((columns + 1) // 2)
    else:
        picture_end = picture + 4 + a * ((b + 1) // 2)
    if picture_end >= len(data):
        raise NotADesign("too short for a header")
    blocks_left = data[picture_end]
    next_block = picture_end + 19
    start = next_block + 14 * blocks_left

    def next_color_block():
        """The pair count of the colour that begins, or -1 for the last one."""
        nonlocal blocks_left, next_block
        if blocks_left == 0:
            return -1
        blocks_left -= 1
        at = next_block
        next_block += 14
        if at + 5 > len(data) or blocks_left == 0:
            return -1
        return int.from_bytes(data[at:at + 4], "big", signed=True)

    design = Design()

    def move(dx, dy, command):
        dx, dy = within_metre(dx), within_metre(dy)
        if dx or dy:
            design.move(dx, dy, command)

    block_pairs = next_color_block()
    pairs = 0
    long_mode = False
    x_expected = True
    x = 0
    for i in range(start, len(data) - 1, 2):
        a, b = data[i], data[i + 1]
        if pairs == block_pairs:
            design.mark(COLOR)
            block_pairs = next_color_block()
            pairs = 0
        pairs += 1
        if a == 0x80:
            if b == 1:
                long_mode = True
                x_expected = True
            elif b == 2:
                long_mode = False
        elif long_mode:
            # Long moves cross the design without sewing.
            v = int.from_bytes(data[i:i + 2], "big", signed=True)
            if x_expected:
                x = v
            else:
                move(x, -v, JUMP)
            x_expected = not x_expected
        else:
            move(signed8(a), -signed8(b), STITCH)
    design.mark(END)
    return design.stitches


# ---------------------------------------------------------------------------
# Compucon .xxx: items of two or five bytes.

def read_xxx(data):
    # The end offset of the stitch data at 252 is used only when plausible.
    data_end = None
    if len(data) >= 256:
        d = max(i32le(data, 252), 0)
        if 256 < d <= len(data):
            word = data[d:d + 2]
            ends = len(word) < 2 or (word[0] == 0x7F and word[1] in (0x7F, 0x18))
            data_end = d if ends else d + 256
    design = Design()
    pending = STITCH
    forced_move = False
    at = 256
    while data_end is None or at < data_end:
        if at >= len(data):
            break
        first = data[at]
        if not forced_move and first in (0x7D, 0x7E):
            if at + 5 > len(data):
                break
            dx, dy = struct.unpack_from("<hh", data, at + 1)
            limit = 127 if first == 0x7D else 38
            at += 5
        else:
            if at + 2 > len(data):
                break
            second = data[at + 1]
            at += 2
            if not forced_move and first == 0x7F:
                if second in (0x7F, 0x18):
                    break
                if second == 0x01:
                    pending = JUMP
                    forced_move = True
                elif second == 0x03:
                    pending = TRIM
                    forced_move = True
                elif 0x08 <= second <= 0x1F:
                    design.mark(COLOR)
                continue
            dx, dy = signed8(first), signed8(second)
            limit = 127
        forced_move = False
        # A move longer than a piece is a jump, whatever was pending.
        if abs(dx) > limit or abs(dy) > limit:
            pending = JUMP
        design.move(dx, dy, pending)
        pending = STITCH
    design.mark(END)
    return design.stitches


# ---------------------------------------------------------------------------

READERS = {
    "10o": read_toyota,
    "bro": read_bro,
    "dat": lambda data: read_barudan(data, 0, dat=True),
    "dsb": lambda data: read_barudan(data, 512),
    "dst": lambda data: read_tajima(data, 512),
    "dsz": lambda data: read_zsk(data, 512),
    "emd": read_emd,
    "exp": lambda data: read_exp(data, 0),
    "exy": lambda data: read_tajima(data, 256),
    "fxy": lambda data: read_zsk(data, 256),
    "hus": read_husvip,
    "jef": read_jef,
    "ksm": read_ksm,
    "pcm": lambda data: read_pfaff(data, "big", 2),
    "pcs": lambda data: read_pfaff(data, "little", 4),
    "pec": lambda data: read_brother(data, "pec"),
    "pes": lambda data: read_brother(data, "pes"),
    "phc": lambda data: read_brother(data, "phc"),
    "sew": read_sew,
    "shv": read_shv,
    "stx": read_stx,
    "t01": lambda data: read_tajima(data, 12),
    "t03": lambda data: read_barudan(data, 12),
    "t04": lambda data: read_zsk(data, 12),
    "t05": lambda data: read_zsk(data, 12),
    "tap": lambda data: read_tajima(data, 0),
    "uxy": lambda data: read_barudan(data, 256),
    "vip": read_husvip,
    "xxx": read_xxx,
}


def read_design(path):
    """The stitches of the design at `path`."""
    reader = READERS.get(os.path.splitext(path)[1][1:].lower())
    if reader is None:
        raise NotADesign("unknown extension")
    with open(path, "rb") as f:
        data = f.read()
    stitches = reader(data)
    if len(stitches) < 2:
        raise NotADesign("no stitches")
    return stitches


def main(paths):
    stitches = errors = 0
    for path in paths:
        try:
            stitches += len(read_design(path))
        except Exception:  # a broken file is counted, never fatal
            errors += 1
    print(f"{len(paths)} files, {stitches} stitches, {errors} errors")


if __name__ == "__main__":
    main(sys.argv[1:])
