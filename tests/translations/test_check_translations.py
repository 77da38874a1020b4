#!/usr/bin/env python3
"""The translation check fails on each fault it is meant to find.

    test_check_translations.py CHECKER LUPDATE

Each case is a small source file and a .ts file; the checker must pass the
complete one and name the fault in each broken one.
"""
import os
import subprocess
import sys
import tempfile
import unittest

SOURCE = """#include <QCoreApplication>
QString a() { return QCoreApplication::translate("Window", "Lock file %1 now."); }
QString b() { return QCoreApplication::translate("Window", "Close"); }
"""
# A class without Q_OBJECT: its tr() would look its texts up as QWidget's.
NO_QOBJECT = """#include <QWidget>
class Window : public QWidget {
    void f() { setWindowTitle(tr("Close")); }
};
"""

def ts(*messages):
    def one(source, text, kind):
        attribute = f' type="{kind}"' if kind else ""
        return (f"    <message>\n        <source>{source}</source>\n"
                f"        <translation{attribute}>{text}</translation>\n    </message>\n")
    body = "".join(one(*message) for message in messages)
    return ('<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n<TS version="2.1" language="de">\n'
            f"<context>\n    <name>Window</name>\n{body}</context>\n</TS>\n")

LOCK = ("Lock file %1 now.", "Datei %1 jetzt sperren.", "")
CLOSE = ("Close", "Schließen", "")

# (name, .ts text, expected exit status, text the report must contain[, source])
CASES = [
    ("complete", ts(LOCK, CLOSE), 0, "complete and up to date"),
    ("unfinished", ts(LOCK, ("Close", "Schließen", "unfinished")), 1, 'not translated: Window: "Close"'),
    ("empty translation", ts(LOCK, ("Close", "", "")), 1, 'not translated: Window: "Close"'),
    ("placeholder missing", ts(("Lock file %1 now.", "Datei jetzt sperren.", ""), CLOSE), 1,
     "placeholders differ (missing %1)"),
    ("placeholder extra", ts(LOCK, ("Close", "%2 schließen", "")), 1, "placeholders differ (extra %2)"),
    ("text missing from the file", ts(LOCK), 1, 'missing from qvr_de.ts: Window: "Close"'),
    ("text gone from the code", ts(LOCK, CLOSE, ("Open", "Öffnen", "")), 1,
     'no longer in the code: Window: "Open"'),
    ("vanished entry kept", ts(LOCK, CLOSE, ("Open", "Öffnen", "vanished")), 1,
     'no longer in the code: Window: "Open"'),
    ("tr() without Q_OBJECT", ts(CLOSE), 1, "lacks Q_OBJECT", NO_QOBJECT),
]


class CheckTranslations(unittest.TestCase):
    def test_cases(self):
        with tempfile.TemporaryDirectory() as work:
            source = os.path.join(work, "window.cpp")
            for name, text, status, expected, *code in CASES:
                with self.subTest(name):
                    with open(source, "w", encoding="utf-8") as out:
                        out.write(code[0] if code else SOURCE)
                    path = os.path.join(work, "qvr_de.ts")
                    with open(path, "w", encoding="utf-8") as out:
                        out.write(text)
                    run = subprocess.run([CHECKER, "--lupdate", LUPDATE, "--options", "-locations none -no-obsolete",
                                          path, "--", source], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                         text=True)
                    self.assertEqual(run.returncode, status, run.stdout)
                    self.assertIn(expected, run.stdout)


if __name__ == "__main__":
    CHECKER, LUPDATE = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1])
