"""Small RTF writer for the document models of Focuvia.

The models are filled line by line by the program, so every paragraph and every table
row is written on one line of its own: a placeholder never spans two lines. The header
(everything before the first line holding "\\pard") carries the font table, colours,
page size and document information; the body ends with a line holding the closing "}".
Texts are given as Python strings; letters of Windows-1250 become \\'hh escapes, any
other character a \\uN? escape. "**...**" marks bold and "__...__" underlined text.
"""
import re

CRLF = "\r\n"


def esc(text):
    out = []
    for ch in text:
        o = ord(ch)
        if ch in "\\{}":
            out.append("\\" + ch)
        elif o < 128:
            out.append(ch)
        else:
            try:
                b = ch.encode("cp1250")
                out.append("\\'%02x" % b[0])
            except UnicodeEncodeError:
                v = o if o < 32768 else o - 65536
                out.append("\\u%d?" % v)
    return "".join(out)


def inline(text):
    """Escapes text and turns **bold** and __underline__ into RTF groups."""
    parts = re.split(r"(\*\*.+?\*\*|__.+?__)", text)
    out = []
    for p in parts:
        if p.startswith("**") and p.endswith("**") and len(p) > 4:
            out.append("{\\b " + esc(p[2:-2]) + "}")
        elif p.startswith("__") and p.endswith("__") and len(p) > 4:
            out.append("{\\ul " + esc(p[2:-2]) + "}")
        else:
            out.append(esc(p))
    return "".join(out)


class Doc:
    def __init__(self, title, size=22, margins=(1134, 851, 851, 851)):
        self.title = title
        self.size = size
        self.margins = margins
        self.lines = []

    def p(self, text="", align="j", size=None, bold=False, before=0, after=60, indent=0, first=0,
          keep=False):
        q = {"l": "\\ql", "c": "\\qc", "j": "\\qj", "r": "\\qr"}[align]
        fs = size or self.size
        props = "\\pard\\plain%s\\sb%d\\sa%d" % (q, before, after)
        if indent:
            props += "\\li%d" % indent
        if first:
            props += "\\fi%d" % first
        if keep:
            props += "\\keepn"
        body = inline(text)
        if bold:
            body = "{\\b " + body + "}"
        self.lines.append("%s\\f0\\fs%d %s\\par" % (props, fs, body))

    def tabbed(self, left, right, size=None, bold=False, before=0, after=0):
        """Two texts on one line: the second at a tab stop in the right half."""
        fs = size or self.size
        body = inline(left) + "\\tab " + inline(right)
        if bold:
            body = "{\\b " + body + "}"
        self.lines.append("\\pard\\plain\\ql\\sb%d\\sa%d\\tx5600\\f0\\fs%d %s\\par" % (before, after, fs, body))

    def table(self, widths, rows, size=None, header_rows=1, border=True):
        """rows: lists of cell texts; widths in twips."""
        fs = size or (self.size - 2)
        for r, row in enumerate(rows):
            spec = "\\trowd\\trgaph70\\trleft0\\trqc"
            x = 0
            for w in widths:
                x += w
                if border:
                    spec += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10"
                spec += "\\cellx%d" % x
            cells = []
            for c in row:
                t = inline(c)
                if r < header_rows:
                    t = "{\\b " + t + "}"
                cells.append(t + "\\cell")
            self.lines.append(spec + "\\pard\\plain\\intbl\\ql\\f0\\fs%d %s\\row" % (fs, " ".join(cells)))

    def raw(self, line):
        self.lines.append(line)

    def text(self, trailer=None):
        ml, mr, mt, mb = self.margins
        head = [
            "{\\rtf1\\ansi\\ansicpg1250\\deff0\\deflang1048",
            "{\\fonttbl{\\f0\\froman\\fcharset238\\fprq2 Times New Roman;}{\\f1\\fswiss\\fcharset238\\fprq2 Arial;}}",
            "{\\colortbl;\\red0\\green0\\blue0;}",
            "{\\info{\\title " + esc(self.title) + "}{\\author Focuvia}}",
            "\\paperw11906\\paperh16838\\margl%d\\margr%d\\margt%d\\margb%d\\widowctrl\\ftnbj\\sectd" % (ml, mr, mt, mb),
        ]
        tail = []
        if trailer is not None:
            tail = ["{\\v terminoiu}", trailer]
        return CRLF.join(head + self.lines + tail + ["}"]) + CRLF
