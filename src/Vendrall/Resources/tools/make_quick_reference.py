#!/usr/bin/env python3
"""Writes the short quick-reference guide (Guide/Vendrall_quick_reference.pdf): one A4 page of text in the
PDF's standard fonts, so the file needs no embedded font. Run by hand; the output is committed, and the
build installs it into share/ostrel/Vendrall/, where the tutorial list's quick-reference link finds it.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
TARGET = os.path.join(os.path.dirname(HERE), "Guide", "Vendrall_quick_reference.pdf")

HEADING, TEXT, BLANK = 14, 11, 12
LINES = [
    (24, "Vendrall quick reference"),
    (BLANK, ""),
    (HEADING, "Opening a song"),
    (TEXT, "Drop an audio file or a .Vendrall project on the window, or use Open in the main menu."),
    (TEXT, "Every song you open stays in the library, with your edits, bookmarks and notes."),
    (BLANK, ""),
    (HEADING, "Playing"),
    (TEXT, "Space               play / stop"),
    (TEXT, "Ctrl+B              project sidebar: key, tempo, bookmarks and sections"),
    (TEXT, "F                   focus on a region of the stereo field"),
    (TEXT, "Ctrl+1              zoomed waveform of the loop"),
    (BLANK, ""),
    (HEADING, "Tempo and pitch"),
    (TEXT, "Change the tempo and the key in the bottom bar; the pitch stays when the tempo changes."),
    (BLANK, ""),
    (HEADING, "Help"),
    (TEXT, "F1                  tooltips for whatever the pointer is over"),
    (TEXT, "More Help           the help mode, which explains each part of the window"),
    (TEXT, "Show tutorials      the tutorial videos and the step-by-step tutorial (First steps)"),
    (TEXT, "Escape              closes help, overlays and the tutorial"),
]


def escape(text):
    return text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def content_stream():
    ops = ["BT", "72 770 Td"]
    for index, (size, text) in enumerate(LINES):
        if index > 0:
            ops.append("0 -%d Td" % (size + 6))
        font = "/F2" if size >= HEADING else "/F1"
        ops.append("%s %d Tf (%s) Tj" % (font, size, escape(text)))
    ops.append("ET")
    return "\n".join(ops).encode("latin-1")


def main():
    stream = content_stream()
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
        b"/Resources << /Font << /F1 4 0 R /F2 5 0 R >> >> /Contents 6 0 R >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
        b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream",
        b"<< /Title (Vendrall quick reference) /Producer (Vendrall) >>",
    ]
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R /Info 7 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    os.makedirs(os.path.dirname(TARGET), exist_ok=True)
    with open(TARGET, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
