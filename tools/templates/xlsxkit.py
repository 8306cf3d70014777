"""Pieces shared by the workbook generators (make_templates.py, make_supplier_templates.py):
where the files go, the cell styles, head and marker rows, and the parts the office's
annex forms have in common."""
import datetime
import os
import zipfile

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


# --- Printing -----------------------------------------------------------------------------
# Every sheet prints on A4, one page wide, with its column heads repeated on each page and
# the page number in the footer. Column widths are raised to what the marker row's values
# need: a 13-digit CNP, a dd.mm.yyyy date, a six-digit amount with two decimals.
CM = 1 / 2.54
WHOLE = {"%NRCRT", "#NR_LUNI", "#NR_MEMBRI", "#NRPERS", "#NR_CERE", "#NRCRT"}
TEXT_WIDTH = {"#CNP": 15.5, "#CNPT": 15.5, "#CNPM": 15.5, "#CNPE": 15.5, "#CNPG": 15.5,
              "#TITULAR": 26, "#SUBSEMN": 26, "#NUMEPREN": 26, "#ADRESA": 30, "%NRCRT": 5.5,
              # supply point codes ("RO005E512345678") and client codes
              "#PODE": 18, "#PODG": 18, "#CODCLE": 14, "#CODCLG": 14, "#CODCLT": 14}
PORTRAIT_WIDTH = 100  # wider sheets print landscape


def _bold_boxed(ws, r):
    n = 0
    for c in ws[r]:
        if c.value is not None and c.font is not None and c.font.b and c.border is not None and c.border.left.style:
            n += 1
    return n >= 2


def _boxed(ws, r):
    return any(c.border is not None and c.border.left.style for c in ws[r])


def _marker_row(ws):
    for row in ws.iter_rows():
        for c in row:
            if isinstance(c.value, str) and c.value.strip().upper() == "#DBF":
                return c.row
    return 0


def _title_rows(ws, marker):
    h = next((r for r in range(marker - 1, 0, -1) if _bold_boxed(ws, r)), 0)
    if not h:
        return None
    start, end = h, h
    while start > 1 and _bold_boxed(ws, start - 1):
        start -= 1
    while end + 1 < marker and (_boxed(ws, end + 1) or (ws.row_dimensions[end + 1].height or 15) <= 5):
        end += 1
    return start, end


def _needed_width(cell):
    v = cell.value
    if not isinstance(v, str):
        return 0
    key = v.strip().upper()
    if key in TEXT_WIDTH:
        return TEXT_WIDTH[key]
    if cell.number_format == DATE:
        return 11.5
    if cell.number_format == MONEY:
        return 12.5
    if key in WHOLE:
        return 7
    return 0


def print_setup(ws, titles=None, landscape=None):
    """A4, one page wide, heads repeated, margins of 1-1.5 cm, "Pagina n din m" footer."""
    from openpyxl.worksheet.page import PageMargins
    from openpyxl.worksheet.properties import PageSetupProperties

    marker = _marker_row(ws)
    if marker:
        for c in ws[marker]:
            v = c.value.strip().upper() if isinstance(c.value, str) else ""
            if v in WHOLE:
                c.number_format = "0"
            need = _needed_width(c)
            dim = ws.column_dimensions[c.column_letter]
            if need and (not dim.customWidth or (dim.width or 0) < need):
                dim.width = need
            if v in ("#TITULAR", "#SUBSEMN", "#ADRESA", "#NUMEPREN", "#NUME_PREN"):
                c.alignment = Alignment(wrap_text=True, vertical="top")
        if titles is None:
            titles = _title_rows(ws, marker)
    if titles:
        ws.print_title_rows = "$%d:$%d" % titles
    total = 0.0
    for i in range(1, ws.max_column + 1):
        dim = ws.column_dimensions.get(col(i))
        total += dim.width if dim is not None and dim.customWidth else 8.43
    if landscape is None:
        landscape = total > PORTRAIT_WIDTH
    ws.page_setup.paperSize = ws.PAPERSIZE_A4
    ws.page_setup.orientation = "landscape" if landscape else "portrait"
    ws.page_setup.fitToWidth = 1
    ws.page_setup.fitToHeight = 0
    ws.sheet_properties.pageSetUpPr = PageSetupProperties(fitToPage=True)
    ws.page_margins = PageMargins(left=1 * CM, right=1 * CM, top=1.5 * CM, bottom=1.5 * CM,
                                  header=0.6 * CM, footer=0.6 * CM)
    ws.oddFooter.center.text = "Pagina &P din &N"


def save(wb, path, titles=None, landscape=None):
    """Page setup of every sheet (titles and landscape map sheet names to choices), then saved."""
    titles = titles or {}
    landscape = landscape or {}
    for ws in wb.worksheets:
        print_setup(ws, titles.get(ws.title), landscape.get(ws.title))
    save_stable(wb, path)


STAMP = datetime.datetime(2024, 1, 1)


def save_stable(wb, path):
    """Saved with fixed dates in the properties and the zip entries: the same model gives
    the same bytes, so the digests the program keeps of its shipped models change only when
    a model does."""
    wb.properties.created = STAMP
    wb.properties.modified = STAMP
    wb.save(path)
    with zipfile.ZipFile(path) as z:
        parts = [(i.filename, z.read(i.filename)) for i in z.infolist()]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in parts:
            info = zipfile.ZipInfo(name, date_time=STAMP.timetuple()[:6])
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)
