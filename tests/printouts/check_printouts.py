#!/usr/bin/python3
"""Every printed output of the program, as a spreadsheet program computes and prints it.

    check_printouts.py TOOL [WORKDIR] [--render DIR] [--pages FILE]
    check_printouts.py --workbooks FILE.xlsx...   (the workbook checks on given files)

Fills every output from the town hall of town_hall.py (through focuvia-tool), then lets
LibreOffice (headless, its own profile folder) recalculate every workbook and print every
workbook and document to PDF, two batch runs in all. Checks, per workbook:
  - no cell holds an error value, neither as written nor as recalculated;
  - every total equals the sum of the rows it totals, summed here from the listed rows;
  - every value the program cached for a formula equals LibreOffice's result;
  - every printed page is one page wide: it holds the first and the last column heading
    of its sheet (or the opening text of a sheet without heads), and no page shows ###.
--render writes a PNG per page and a contact sheet per output into DIR; --pages writes
the number of pages of each output. Exit status 0 when every check holds, 1 otherwise,
77 when LibreOffice or poppler is not installed.
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import outputs  # noqa: E402
import town_hall  # noqa: E402

try:
    import openpyxl
except ImportError:  # pragma: no cover
    openpyxl = None

ERROR = re.compile(r"^(#VALUE!|#REF!|#NAME\?|#DIV/0!|#N/A|#NUM!|#NULL!|Err:5\d\d)$")
problems = []


def problem(text):
    problems.append(text)
    print("PROBLEMA:", text)


def soffice_batch(soffice, fmt, files, outdir):
    """One LibreOffice run converting all files, with its own profile folder."""
    os.makedirs(outdir, exist_ok=True)
    with tempfile.TemporaryDirectory() as prof:
        for attempt in range(2):
            r = subprocess.run([soffice, "-env:UserInstallation=file://" + prof, "--headless", "--norestore",
                                "--convert-to", fmt, "--outdir", outdir] + files,
                               capture_output=True, text=True, timeout=900)
            if r.returncode == 0:
                return
        raise RuntimeError("soffice: " + r.stderr)


def number(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool)


# Totals the layout fixes (sheet name, total row, listed rows, first column, last column):
# the count table of annex 21, the payments of annex 22 and the months of annexes 23/24.
def fixed_totals(name, ws):
    out = []
    if name == "RapStat":
        for d in range(5):
            out.append((62 + d, [5 * b + 2 + d for b in range(1, 12)], 4, 10))
        out.append((67, list(range(62, 67)), 4, 10))
        for r in range(7, 67):
            out.append(("row", r, range(5, 10), 4))
    elif name == "Raport" and ws.max_column >= 22:
        for d in range(5):
            out.append((63 + d, [5 * b + 3 + d for b in range(1, 12)], 4, 22))
        for r in range(8, 68):
            out.append(("row", r, range(5, 23), 4))
    elif re.match(r"Anexa2[34]$", name):
        out.append((7, [2 * m + 7 for m in range(1, 13)], 4, 14))
        out.append((8, [2 * m + 8 for m in range(1, 13)], 4, 14))
        for r in range(7, 33):
            out.append(("row", r, range(4, 15), 15))
    return out


def listed_block(ws, r, step):
    """The running-numbered rows next to row r (above: step -1, below: +1), spacer rows skipped."""
    rows, k = [], r + step
    while 1 <= k <= ws.max_row:
        a = ws.cell(row=k, column=1).value
        if number(a) and float(a).is_integer():
            rows.append(k)
        elif rows or any(ws.cell(row=k, column=c).value not in (None, "") for c in range(1, ws.max_column + 1)):
            break
        k += step
    seq = sorted(int(ws.cell(row=k, column=1).value) for k in rows)
    return rows if rows and seq == list(range(1, len(rows) + 1)) else []


def value(ws, r, c):
    v = ws.cell(row=r, column=c).value
    return float(v) if number(v) else 0.0


def check_workbook(label, ours_path, calc_path):
    ours = openpyxl.load_workbook(ours_path)
    cached = openpyxl.load_workbook(ours_path, data_only=True)
    calc = openpyxl.load_workbook(calc_path, data_only=True)
    for ws in ours.worksheets:
        cs, ls = cached[ws.title], calc[ws.title]
        for row in ws.iter_rows():
            for c in row:
                mine, theirs = cs.cell(row=c.row, column=c.column).value, ls.cell(row=c.row, column=c.column).value
                for who, v in (("scrisa", mine), ("recalculata", theirs)):
                    if isinstance(v, str) and ERROR.match(v.strip()):
                        problem("%s %s!%s: valoare de eroare %s %s" % (label, ws.title, c.coordinate, who, v))
                formula = isinstance(c.value, str) and c.value.startswith("=")
                if formula and mine is not None:
                    same = (number(mine) and number(theirs) and abs(mine - theirs) < 0.005) or mine == theirs
                    if not same:
                        problem("%s %s!%s: valoarea scrisa %r, LibreOffice %r (%s)"
                                % (label, ws.title, c.coordinate, mine, theirs, c.value))
        fixed = fixed_totals(ws.title, ws)
        for spec in fixed:
            if spec[0] == "row":
                _, r, cols, at = spec
                want = sum(value(ls, r, c) for c in cols)
                got = value(ls, r, at)
                if ws.cell(row=r, column=at).value is not None and abs(want - got) > 0.005:
                    problem("%s %s!%s%d: total %s, suma randului %s" % (label, ws.title,
                            openpyxl.utils.get_column_letter(at), r, got, want))
                continue
            r, rows, c0, c1 = spec
            for c in range(c0, c1 + 1):
                want = sum(value(ls, k, c) for k in rows)
                got = value(ls, r, c)
                if abs(want - got) > 0.005:
                    problem("%s %s!%s%d: total %s, suma randurilor %s" % (label, ws.title,
                            openpyxl.utils.get_column_letter(c), r, got, want))
        if fixed:
            continue
        # Totals of the listed rows: a SUM in the column of the list, next to the numbered rows.
        for row in ws.iter_rows():
            for c in row:
                if not (isinstance(c.value, str) and re.match(r"^=SUM\(\$?[A-Z]+\$?\d+:\$?[A-Z]+\$?\d+\)$", c.value)):
                    continue
                block = listed_block(ws, c.row, -1) or listed_block(ws, c.row, +1)
                if not block:
                    continue
                want = sum(value(ls, k, c.column) for k in block)
                got = value(ls, c.row, c.column)
                if abs(want - got) > 0.005:
                    problem("%s %s!%s: total %s, suma randurilor %d-%d este %s" % (label, ws.title, c.coordinate,
                            got, block[0], block[-1], want))


def check_package(label, path):
    """No text cell without text, a dimension over every cell, no empty workbook protection."""
    import zipfile
    with zipfile.ZipFile(path) as z:
        if "<workbookProtection/>" in z.read("xl/workbook.xml").decode("utf-8"):
            problem("%s: <workbookProtection/> gol" % label)
        for name in z.namelist():
            if not re.match(r"xl/worksheets/[^/]+\.xml$", name):
                continue
            xml = z.read(name).decode("utf-8")
            if re.search(r't="inlineStr"\s*/>|<is>\s*<t\s*/>\s*</is>|<is><t></t></is>', xml):
                problem("%s %s: celula text fara text" % (label, name))
            refs = re.findall(r'<c r="([A-Z]+)(\d+)"', xml)
            m = re.search(r'<dimension ref="([A-Z]+)(\d+)(?::([A-Z]+)(\d+))?"', xml)
            if refs and not m:
                problem("%s %s: fara <dimension>" % (label, name))
            elif refs:
                col = openpyxl.utils.column_index_from_string
                c1, r1 = col(m.group(1)), int(m.group(2))
                c2, r2 = (col(m.group(3)), int(m.group(4))) if m.group(3) else (c1, r1)
                for letters, row in refs:
                    if not (c1 <= col(letters) <= c2 and r1 <= int(row) <= r2):
                        problem("%s %s: %s%s in afara <dimension> %s" % (label, name, letters, row, m.group(0)))
                        break


def check_page_setup(label, path):
    """Every sheet: A4, one page wide (fitToPage in sheetPr, fitToWidth 1, fitToHeight 0),
    margins of 1 to 1.5 cm, the page number in the footer, heads repeated on a list."""
    wb = openpyxl.load_workbook(path)
    for ws in wb.worksheets:
        where = "%s %s" % (label, ws.title)
        ps, pr = ws.page_setup, ws.sheet_properties.pageSetUpPr
        if str(ps.paperSize) != "9":
            problem("%s: hartie %s, nu A4" % (where, ps.paperSize))
        if not (pr is not None and pr.fitToPage) or str(ps.fitToWidth) != "1" or str(ps.fitToHeight) != "0":
            problem("%s: nu se incadreaza pe latimea paginii" % where)
        m = ws.page_margins
        for side in ("left", "right", "top", "bottom"):
            cm = getattr(m, side) * 2.54
            if not 0.99 <= cm <= 1.51:
                problem("%s: margine %s de %.2f cm" % (where, side, cm))
        if "&P" not in (ws.oddFooter.center.text or "") or "&N" not in (ws.oddFooter.center.text or ""):
            problem("%s: fara numarul paginii in subsol" % where)
        if any(isinstance(c.value, str) and c.value.strip() == "#DBF" for row in ws.iter_rows() for c in row):
            problem("%s: marcajul #DBF a ramas" % where)
        listed = any(isinstance(ws.cell(row=r, column=1).value, int) for r in range(1, ws.max_row + 1))
        if listed and ws.max_row > 12 and not ws.print_title_rows:
            problem("%s: capul de tabel nu se repeta pe fiecare pagina" % where)


def sheet_signatures(path):
    """Per sheet, the words a printed page of it must show."""
    wb = openpyxl.load_workbook(path)
    sigs = []
    for ws in wb.worksheets:
        titles = ws.print_title_rows
        if titles:
            first, last = (int(x) for x in titles.replace("$", "").split(":"))
            heads = []
            for r in range(first, last + 1):
                for c in range(1, ws.max_column + 1):
                    v = ws.cell(row=r, column=c).value
                    if isinstance(v, str) and v.strip():
                        heads.append((c, r, v))
            if heads:
                heads.sort()
                pick = [heads[0][2], max(heads, key=lambda h: (h[0], -h[1]))[2]]
                sigs.append((ws.title, [longest_word(t) for t in pick]))
                continue
        for row in ws.iter_rows():
            texts = [c.value for c in row if isinstance(c.value, str) and c.value.strip()]
            if texts:
                sigs.append((ws.title, [longest_word(texts[0])]))
                break
    return sigs


def longest_word(text):
    words = re.findall(r"[^\s()\-/]+", text)
    return max(words, key=len) if words else text.strip()


def pdf_pages(pdf):
    r = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True)
    m = re.search(r"^Pages:\s+(\d+)", r.stdout, re.M)
    return int(m.group(1)) if m else 0


def page_text(pdf, page):
    r = subprocess.run(["pdftotext", "-f", str(page), "-l", str(page), "-layout", pdf, "-"],
                       capture_output=True, text=True)
    return r.stdout


def check_pdf(label, pdf, xlsx):
    n = pdf_pages(pdf)
    if n == 0:
        problem("%s: PDF gol" % label)
        return 0
    sigs = sheet_signatures(xlsx) if xlsx else []
    current = 0  # the sheets print in their order: a page belongs to this sheet or a later one
    for p in range(1, n + 1):
        text = page_text(pdf, p)
        if "###" in text:
            problem("%s pagina %d: ### in loc de valoare" % (label, p))
        if not sigs:
            continue
        found = next((k for k in range(current, len(sigs)) if all(w in text for w in sigs[k][1])), None)
        if found is None:
            problem("%s pagina %d nu cuprinde tot latul foii %s (lipsesc %s)" % (label, p, sigs[current][0],
                    ", ".join(sigs[current][1])))
        else:
            current = found
    return n


def check_given(files):
    """The workbook checks (errors, totals, cached values) on workbooks made elsewhere."""
    soffice = shutil.which("soffice")
    if not soffice or openpyxl is None:
        return 77
    with tempfile.TemporaryDirectory() as work:
        staged = []
        for i, f in enumerate(files):
            p = os.path.join(work, "%02d_%s" % (i, os.path.basename(f)))
            shutil.copy(f, p)
            staged.append((f, p))
        soffice_batch(soffice, "xlsx:Calc MS Excel 2007 XML", [p for _, p in staged], os.path.join(work, "calc"))
        for f, p in staged:
            check_workbook(f, p, os.path.join(work, "calc", os.path.basename(p)))
    print("%d probleme" % len(problems))
    return 1 if problems else 0


def main(argv):
    if argv and argv[0] == "--workbooks":
        return check_given(argv[1:])
    tool = argv[0]
    own = len(argv) < 2 or argv[1].startswith("--")
    work = tempfile.mkdtemp(prefix="focuvia-printouts-") if own else argv[1]
    render = argv[argv.index("--render") + 1] if "--render" in argv else None
    pages_file = argv[argv.index("--pages") + 1] if "--pages" in argv else None
    soffice = shutil.which("soffice")
    if not soffice or not shutil.which("pdftotext") or openpyxl is None:
        print("soffice, pdftotext sau openpyxl lipsesc: verificarea nu ruleaza")
        return 77
    data = os.path.join(work, "Data")
    town_hall.build(tool, data)
    made = outputs.make(tool, data, os.path.join(work, "out"))
    # Every output file with the mode of the statement (the folder's usual one).
    usual = os.stat(os.path.join(work, "out", "Stat.xlsx")).st_mode & 0o777
    for label, path in made:
        if os.stat(path).st_mode & 0o777 != usual:
            problem("%s: mod %o, nu %o ca celelalte" % (label, os.stat(path).st_mode & 0o777, usual))
    stage = os.path.join(work, "stage")
    os.makedirs(stage, exist_ok=True)
    staged = []
    for i, (label, path) in enumerate(made):
        ext = os.path.splitext(path)[1].lower()
        if ext not in (".xlsx", ".rtf"):
            continue
        name = "%02d_%s%s" % (i, re.sub(r"[^A-Za-z0-9_]+", "_", os.path.splitext(label)[0]), ext)
        shutil.copy(path, os.path.join(stage, name))
        staged.append((label, os.path.join(stage, name)))
    books = [p for _, p in staged if p.endswith(".xlsx")]
    soffice_batch(soffice, "xlsx:Calc MS Excel 2007 XML", books, os.path.join(work, "calc"))
    soffice_batch(soffice, "pdf", [p for _, p in staged], os.path.join(work, "pdf"))
    counts = []
    for label, path in staged:
        base = os.path.splitext(os.path.basename(path))[0]
        pdf = os.path.join(work, "pdf", base + ".pdf")
        xlsx = path if path.endswith(".xlsx") else None
        if xlsx:
            check_workbook(label, path, os.path.join(work, "calc", base + ".xlsx"))
            check_package(label, path)
            check_page_setup(label, path)
        counts.append((label, check_pdf(label, pdf, xlsx) if os.path.isfile(pdf) else 0))
        if render and os.path.isfile(pdf):
            os.makedirs(render, exist_ok=True)
            subprocess.run(["pdftoppm", "-r", "40", "-png", pdf, os.path.join(render, base)], check=True)
    if pages_file:
        with open(pages_file, "w") as f:
            for label, n in counts:
                f.write("%s\t%d\n" % (label, n))
    for label, n in counts:
        print("%3d  %s" % (n, label))
    print("%d probleme" % len(problems))
    if own and not problems:
        shutil.rmtree(work, ignore_errors=True)
    elif problems:
        print("fisierele verificate: %s" % work)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
