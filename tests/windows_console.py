#!/usr/bin/env python3
"""The program on a Windows console, under Wine: Wine started on a pseudo-terminal gives its
programs a console backed by that terminal. Types a line once Wine's console has taken the
terminal (put it in raw mode), then checks the program's answer and what stays in the
console's input for the next program, as console_probe lists it.

    windows_console.py MODE TYPED EXPECTED_ANSWER EXPECTED_STAYING [LOOK] -- EMULATOR... CMD PROGRAM PROBE

MODE is `line` (the console as it starts, line input on) or `raw` (line input turned off
first). TYPED is sent as keys, a line end as '\\r' (Enter); STAYING is what console_probe
shows, Enter as '|': with LOOK `peek` (the default) the keys still waiting, with `line` what
the next reader's read of a line gets.
"""
import os
import pty
import re
import select
import sys
import termios
import time


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def main():
    separator = sys.argv.index("--")
    mode, typed, answer, staying = sys.argv[1:5]
    look = sys.argv[5] if separator > 5 else "peek"
    rest = sys.argv[separator + 1:]
    emulator, cmd, program, probe = rest[:-3], rest[-3], rest[-2], rest[-1]
    steps = [windows_path(program), windows_path(probe) + " " + look]
    if mode == "raw":
        steps.insert(0, windows_path(probe) + " raw")
    child, terminal = pty.fork()
    if child == 0:
        os.execvp(emulator[0], emulator + [cmd, "/c", " & ".join(steps)])

    shown = b""

    def read_for(seconds, until=None):
        nonlocal shown
        end = time.time() + seconds
        while time.time() < end:
            if until is not None and until(shown):
                return True
            ready, _, _ = select.select([terminal], [], [], 0.1)
            if ready:
                try:
                    piece = os.read(terminal, 4096)
                except OSError:
                    return until is not None and until(shown)
                if not piece:
                    break
                shown += piece
        return until is not None and until(shown)

    # Keys typed before Wine's console reads the terminal raw arrive as a line feed, and the
    # run then waits for ever: wait until ICANON is off.
    started = time.time()
    while time.time() - started < 120:
        try:
            if not termios.tcgetattr(terminal)[3] & termios.ICANON:
                break
        except termios.error:
            pass
        read_for(0.1)
    else:
        print("windows_console: Wine's console never took the terminal", file=sys.stderr)
        return 1
    os.write(terminal, typed.replace("\n", "\r").encode())
    # What the terminal shows, without the console's cursor controls and line breaks (the
    # program writes none; the console echoes the typed line and may break lines of its own).
    plain = lambda: re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]|[\r\n]", b"", shown).decode(errors="replace")
    read_for(120, lambda _: re.search(r"\[[^\]]*\]", plain()) is not None)
    text = plain()
    print("shown:", repr(text))
    failed = False
    # The console draws the prompt's trailing blank by moving the cursor.
    if " first guess for the root value :" not in text or answer not in text:
        print("windows_console: expected the prompt and %r" % answer, file=sys.stderr)
        failed = True
    listed = re.search(r"\[([^\]]*)\]", text)
    if listed is None or listed.group(1) != staying:
        print("windows_console: expected [%s] to stay, found %s"
              % (staying, listed.group(0) if listed else "no list"), file=sys.stderr)
        failed = True
    os.close(terminal)
    os.waitpid(child, 0)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
