"""Pieces shared by the workbook generators (make_templates.py, make_supplier_templates.py):
where the files go, the cell styles, head and marker rows, and the parts the office's
annex forms have in common."""
import os

from openpyxl.styles import Alignment, Border, Font, Side

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
MODELS = os.path.join(ROOT, "resources", "files", "models")
TEMPLATES = os.path.join(ROOT, "resources", "files", "templates")

THIN = Side(style="thin")
BOX = Border(left=THIN, right=THIN, top=THIN, bottom=THIN)
BOLD = Font(bold=True)
WRAP = Alignment(wrap_text=True, vertical="center", horizontal="center")
DATE = "dd.mm.yyyy"
MONEY = "#,##0.00"


def col(n):
    """The column letters of column number n (1 = A)."""
    s = ""
    while n:
        n, r = divmod(n - 1, 26)
        s = chr(65 + r) + s
    return s


def heads(ws, row, titles, height=45):
    """A row of bold, boxed, wrapped column titles."""
    for i, t in enumerate(titles, 1):
        c = ws.cell(row=row, column=i, value=t)
        c.font = BOLD
        c.alignment = WRAP
        c.border = BOX
    ws.row_dimensions[row].height = height


def markers(ws, row, values, formats=None):
    """The row the program repeats per record; formats maps column numbers to number formats."""
    formats = formats or {}
    for i, v in enumerate(values, 1):
        c = ws.cell(row=row, column=i, value=v)
        if v != "#DBF":
            c.border = BOX
        if i in formats:
            c.number_format = formats[i]


def annex_head(ws, number, title):
    """The head of the numbered supplement annexes (rows 1 to 7)."""
    ws.title = "Anexa%d" % number
    ws["A1"] = "ROMANIA"
    ws["G1"] = "ANEXA nr.%d" % number
    ws["A2"] = "Judetul [JUDET]"
    ws["A3"] = "Primarul comunei/orasului/municipiului [Localit]"
    ws["D5"] = "SITUATIA"
    ws["D5"].font = Font(bold=True, size=13)
    ws["B6"] = title
    ws["A7"] = "luna [luna] / anul [anul]"


def signature(ws, row):
    """The mayor's signature in column D from `row`, and the widths of the name and address columns."""
    ws["D%d" % row] = "Primar,"
    ws["D%d" % (row + 1)] = "[Primar]"
    ws.column_dimensions["B"].width = 28
    ws.column_dimensions["D"].width = 35
