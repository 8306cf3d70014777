#!/usr/bin/python3
"""Model workbooks for the spreadsheet writer's tests.

  /usr/bin/python3 tests/data/xlsx/make_fixtures.py   (writes beside this script)

model.xlsx      openpyxl: three sheets, marker row 11 with a total row 12, a merge, a
                conditional format, a validation, a print area and a second sheet that
                refers to the first.
excel_style.xlsx  hand-written parts in the form Excel saves them: shared strings, a
                shared formula, a calculation chain, a date style.
lo_saved.xlsx   model.xlsx saved again by LibreOffice (made when soffice is present).
wrapped.xlsx    a marker row A2 "#ADRESA" in a wrapped column 20 wide, a row of 40 pt under it.
formulas.xlsx   formulas naming filled rows every way: a running total, a single cell of the
                first filled row (a text and a number), a total above its rows on a second
                sheet, a third sheet naming both, and a marker row naming the third sheet.
"""
import os, shutil, signal, subprocess, tempfile, zipfile
from openpyxl import Workbook
from openpyxl.formatting.rule import CellIsRule
from openpyxl.styles import Font, PatternFill
from openpyxl.worksheet.datavalidation import DataValidation
from openpyxl.workbook.defined_name import DefinedName

HERE = os.path.dirname(os.path.abspath(__file__))


def make_model(path):
    wb = Workbook()
    ws = wb.active
    ws.title = "Lista"
    ws["A1"] = "R O M A N I A"
    ws["A2"] = "#Judet"
    ws["A3"] = "Dispozitia nr. [DispNr] din [DispData]"
    ws["B3"] = "[DispNr]"
    ws["A4"] = "#Primaria"
    ws["A8"] = "Nr. crt."
    ws["B8"] = "Nume"
    ws["C8"] = "Suma"
    ws["D8"] = "Data"
    ws["E8"] = "Dublu"
    ws["A11"] = "%NRCRT"
    ws["B11"] = "#TITULAR"
    ws["C11"] = "#SUMA"
    ws["D11"] = "#DATA"
    ws["D11"].number_format = "dd.mm.yyyy"
    ws["E11"] = "=C11*2"
    ws["F11"] = "#NOTE"
    ws["I11"] = "fix"
    ws["H11"] = "#DBF"
    ws["B11"].font = Font(bold=True)
    ws.merge_cells("F11:G11")
    ws.merge_cells("A13:C13")
    ws["A12"] = "TOTAL GENERAL"
    ws["C12"] = "=SUM(C8:C11)"
    ws["E12"] = "=SUM(E8:E11)+$C$12"
    ws["A13"] = "#P1"
    ws["A14"] = "#PRIMAR"
    ws.conditional_formatting.add("C11", CellIsRule(operator="greaterThan", formula=["C12"],
                                                    fill=PatternFill("solid", fgColor="FFFF00")))
    dv = DataValidation(type="decimal", operator="greaterThanOrEqual", formula1="0")
    ws.add_data_validation(dv)
    dv.add("C11")
    ws.print_area = "A1:I14"
    ref = wb.create_sheet("Sumar")
    ref["A1"] = "Total"
    ref["B1"] = "=Lista!C12"
    ref["B2"] = "='Lista'!E12+Lista!C11"
    third = wb.create_sheet("Gol")
    third["A1"] = "#DBF-nu"
    wb.defined_names.append(DefinedName("TotalLista", attr_text="Lista!$C$12"))
    wb.save(path)


CT = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/><Override PartName="/xl/calcChain.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml"/></Types>"""
RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>"""
WB = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" mc:Ignorable="x15" xmlns:x15="http://schemas.microsoft.com/office/spreadsheetml/2010/11/main"><fileVersion appName="xl" lastEdited="7" lowestEdited="7" rupBuild="22228"/><workbookPr defaultThemeVersion="166925"/><bookViews><workbookView xWindow="0" yWindow="0" windowWidth="28800" windowHeight="12300"/></bookViews><sheets><sheet name="Cumulat" sheetId="1" r:id="rId1"/></sheets><calcPr calcId="191029"/></workbook>"""
WBRELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain" Target="calcChain.xml"/></Relationships>"""
STYLES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="1"><numFmt numFmtId="164" formatCode="dd\\.mm\\.yyyy;@"/></numFmts><fonts count="2"><font><sz val="11"/><name val="Calibri"/></font><font><b/><sz val="11"/><name val="Calibri"/></font></fonts><fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills><borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs><cellXfs count="3"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/><xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/><xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/></cellXfs><cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>"""
SST = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="8" uniqueCount="8"><si><t>%NRCRT</t></si><si><t>#TITULAR</t></si><si><t>#SUMA</t></si><si><t>#DBF</t></si><si><t>TOTAL</t></si><si><t>#Luna</t></si><si><r><rPr><b/></rPr><t>Situatie pe </t></r><r><t>#LUNA</t></r></si><si><t>#DATA</t></si></sst>"""
SHEET = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" mc:Ignorable="x14ac xr" xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac" xmlns:xr="http://schemas.microsoft.com/office/spreadsheetml/2014/revision" xr:uid="{00000000-0001-0000-0000-000000000000}"><dimension ref="A1:F6"/><sheetViews><sheetView tabSelected="1" workbookViewId="0"/></sheetViews><sheetFormatPr defaultRowHeight="15" x14ac:dyDescent="0.25"/><cols><col min="2" max="2" width="30" customWidth="1"/></cols><sheetData><row r="1" spans="1:6" x14ac:dyDescent="0.25"><c r="A1" t="s"><v>5</v></c><c r="B1" t="s"><v>6</v></c></row><row r="2" spans="1:6" x14ac:dyDescent="0.25"><c r="A2"><v>10</v></c><c r="B2"><v>20</v></c><c r="C2"><f t="shared" ref="C2:C3" si="0">A2+B2</f><v>30</v></c></row><row r="3" spans="1:6" x14ac:dyDescent="0.25"><c r="A3"><v>1</v></c><c r="B3"><v>2</v></c><c r="C3"><f t="shared" si="0"/><v>3</v></c></row><row r="4" spans="1:6" x14ac:dyDescent="0.25"><c r="A4" t="s"><v>0</v></c><c r="B4" s="2" t="s"><v>1</v></c><c r="C4" t="s"><v>2</v></c><c r="D4" s="1" t="s"><v>7</v></c><c r="E4"><f>C4*2</f><v>0</v></c><c r="F4" t="s"><v>3</v></c></row><row r="5" spans="1:6" x14ac:dyDescent="0.25"><c r="A5" t="s"><v>4</v></c><c r="C5"><f>SUM(C2:C4)</f><v>33</v></c><c r="E5"><f t="shared" ref="E5:F5" si="1">SUM(E$4:E4)</f><v>0</v></c><c r="F5"><f t="shared" si="1"/><v>0</v></c></row><row r="6" spans="1:6" x14ac:dyDescent="0.25"><c r="A6"><f>C5/2</f><v>16.5</v></c></row></sheetData><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/></worksheet>"""
CHAIN = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<calcChain xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><c r="C2" i="1" l="1"/><c r="C3"/><c r="E4"/><c r="C5"/><c r="E5"/><c r="F5"/><c r="A6"/></calcChain>"""


def make_excel_style(path):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", CT)
        z.writestr("_rels/.rels", RELS)
        z.writestr("xl/workbook.xml", WB)
        z.writestr("xl/_rels/workbook.xml.rels", WBRELS)
        z.writestr("xl/styles.xml", STYLES)
        z.writestr("xl/sharedStrings.xml", SST)
        z.writestr("xl/worksheets/sheet1.xml", SHEET)
        z.writestr("xl/calcChain.xml", CHAIN)


STARTUP_ERRORS = ("WrappedTargetRuntimeException", "DeploymentException",
                  "User installation could not be completed", "terminate called")


def convert(soffice, source, fmt, outdir, timeout=300):
    """One LibreOffice conversion on a profile of its own (removed afterwards), tried once
    more when LibreOffice dies by a signal or cannot come up; the process group is killed
    when it outlives the time limit."""
    causes = []
    for attempt in (1, 2):
        with tempfile.TemporaryDirectory(prefix="lo-") as prof:
            proc = subprocess.Popen([soffice, "-env:UserInstallation=file://" + prof, "--headless", "--norestore",
                                     "--convert-to", fmt, "--outdir", outdir, source],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
            try:
                out, err = proc.communicate(timeout=timeout)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.communicate()
                raise RuntimeError("LibreOffice killed after %d s converting %s" % (timeout, source))
            try:
                os.killpg(proc.pid, signal.SIGKILL)  # whatever the run left behind
            except ProcessLookupError:
                pass
        text = (out + err).decode(errors="replace")
        if proc.returncode == 0:
            return
        causes.append("attempt %d: exit %d %s" % (attempt, proc.returncode, text.strip()))
        if not (proc.returncode < 0 or proc.returncode > 128 or any(e in text for e in STARTUP_ERRORS)):
            break
    raise RuntimeError("LibreOffice could not convert %s: %s" % (source, " | ".join(causes)))


def make_wrapped(path):
    from openpyxl.styles import Alignment
    wb = Workbook()
    ws = wb.active
    ws["A1"] = "Adresa"
    ws["A2"] = "#ADRESA"
    ws["A2"].alignment = Alignment(wrap_text=True)
    ws["B2"] = "#DBF"
    ws["A3"] = "Total"
    ws.row_dimensions[3].height = 40
    ws.column_dimensions["A"].width = 20
    wb.save(path)


def make_formulas(path):
    wb = Workbook()
    ws = wb.active
    ws.title = "Lista"
    ws["A1"] = "Lista"
    ws["C3"] = "Suma"
    ws["C4"] = 7
    ws["D4"] = 0
    ws["A5"] = "%NRCRT"
    ws["B5"] = "#TITULAR"
    ws["C5"] = "#SUMA"
    ws["D5"] = "=D4+C5"
    ws["E5"] = "=IF(C5>100,C5,0)"
    ws["F5"] = "#DBF"
    ws["G5"] = "=B5"
    ws["H5"] = "=C$4*2+Rezumat!B5"
    ws["I5"] = "#NOTE"
    ws["A6"] = "TOTAL"
    ws["B6"] = "=B5"
    ws["C6"] = "=SUM(C4:C5)"
    ws["D6"] = "=ROUND(D5/3,2)"
    ws["E6"] = "=SUM(E5:E5)"
    ws["G6"] = "=SUM(G5:H5)"
    sus = wb.create_sheet("Sus")
    sus["A1"] = "=SUM(B3:B3)"
    sus["A3"] = "#DBF"
    sus["B3"] = "#SUMA"
    sus["C3"] = "=B3*2"
    rez = wb.create_sheet("Rezumat")
    rez["A1"] = "Lista"
    rez["B1"] = "=Lista!C6+Lista!D6"
    rez["B2"] = "=Sus!A1"
    rez["B5"] = 3
    wb.save(path)


def make_lo_saved(model, path):
    soffice = shutil.which("soffice")
    if not soffice:
        print("soffice missing: lo_saved.xlsx not made")
        return
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in.ods")
        convert(soffice, model, "ods", tmp)
        os.rename(os.path.join(tmp, "model.ods"), src)
        convert(soffice, src, "xlsx:Calc MS Excel 2007 XML", tmp)
        shutil.copy(os.path.join(tmp, "in.xlsx"), path)


if __name__ == "__main__":
    model = os.path.join(HERE, "model.xlsx")
    make_model(model)
    make_excel_style(os.path.join(HERE, "excel_style.xlsx"))
    make_lo_saved(model, os.path.join(HERE, "lo_saved.xlsx"))
    make_wrapped(os.path.join(HERE, "wrapped.xlsx"))
    make_formulas(os.path.join(HERE, "formulas.xlsx"))
