"""The dialogue's texts, the one copy that every test and check reads.

The program writes them from src/main.cpp and cmd.exe from src/cmd/cmd.cpp;
a change of a text there is a change here, and nowhere else among the tests.
Run as a program, `texts.py dialogue MESSAGE NUMBER` prints the whole
dialogue up to the pause's prompt, for the shell scripts of CI:

  texts.py dialogue NEGATIVE 7 -> "Unesi broj-> Apsolutna vrijednost broja= 7\\n
                                   Program napravio: Tevro Lindal\\n
                                   Press any key to continue . . . "
"""

import sys

PROMPT = b"Unesi broj-> "
NOT_NEGATIVE = b"Apsolutna vrijednostbroja= "
NEGATIVE = b"Apsolutna vrijednost broja= "
AUTHOR = b"Program napravio: Tevro Lindal\n"
PAUSE_PROMPT = b"Press any key to continue . . . "


def dialogue(message, number):
    """The whole dialogue's bytes on standard output, up to the pause."""
    return PROMPT + message + number + b"\n" + AUTHOR


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] != "dialogue" or \
            sys.argv[2] not in ("NOT_NEGATIVE", "NEGATIVE"):
        sys.exit("usage: texts.py dialogue NOT_NEGATIVE|NEGATIVE NUMBER")
    message = globals()[sys.argv[2]]
    sys.stdout.buffer.write(dialogue(message, sys.argv[3].encode()) + PAUSE_PROMPT)
