#!/usr/bin/python3
"""Writes the workbook model of the single disposition of establishment, StabilireU.xlsx.

    /usr/bin/python3 tools/templates/make_stabiliru.py [OUTPUT_FILE]

Sheet "Dispozitie" holds the disposition text with its bracketed markers; sheets
"Anexa 1" (applications with aid) and "Anexa 2" (applications with supplements) each
hold a marker row ("#DBF" alone in column J, "%NRCRT" and "#" + column) that the
program repeats once per application, with the totals row under it.
"""
import os
import sys

from openpyxl import Workbook
from openpyxl.styles import Alignment, Border, Font, Side

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xlsxkit  # noqa: E402

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "files", "models", "StabilireU.xlsx")

thin = Side(style="thin")
BOX = Border(left=thin, right=thin, top=thin, bottom=thin)
WRAP = Alignment(wrap_text=True, vertical="top")
CENTER = Alignment(horizontal="center", vertical="center", wrap_text=True)


def line(ws, row, text, bold=False, center=False, height=None, size=11):
    ws.merge_cells(start_row=row, start_column=1, end_row=row, end_column=9)
    c = ws.cell(row=row, column=1, value=text)
    c.font = Font(name="Times New Roman", size=size, bold=bold)
    c.alignment = CENTER if center else WRAP
    if height:
        ws.row_dimensions[row].height = height


def disposition(ws):
    for col, width in zip("ABCDEFGHI", (10, 10, 10, 10, 10, 10, 10, 10, 10)):
        ws.column_dimensions[col].width = width
    rows = [
        ("R O M Â N I A", True, False, None),
        ("JUDEŢUL [JUDET]  -  [TipLoc] [Loc]", True, False, None),
        ("P R I M A R", True, False, None),
        ("", False, False, None),
        ("DISPOZIŢIA", True, True, None),
        ("nr. [DispNr] din [DispData]", True, True, None),
        ("privind stabilirea dreptului la ajutorul pentru încălzirea locuinţei şi la suplimentul pentru energie "
         "pentru familiile şi persoanele singure din [TipLoc] [Loc], pentru perioada [Perioada], cererile "
         "depuse în anul [Anul] luna [Luna]", False, True, 48),
        ("", False, False, None),
        ("Primarul [LocArt][Loc], judeţul [Judet];", False, False, None),
        ("Având în vedere cererile şi declaraţiile pe propria răspundere înregistrate cu numerele [Nr1] - [Nr0], "
         "în total [NrAprob] cereri aprobate, şi referatele compartimentului de asistenţă socială;", False, False, 32),
        ("Ţinând seama de prevederile Legii nr. 226/2021 privind stabilirea măsurilor de protecţie socială pentru "
         "consumatorul vulnerabil de energie şi ale Normelor metodologice de aplicare aprobate prin "
         "H.G. nr. 1073/2021;", False, False, 48),
        ("În temeiul art. 155 alin. (1) lit. d) şi al art. 196 alin. (1) lit. b) din O.U.G. nr. 57/2019 privind "
         "Codul administrativ, cu modificările şi completările ulterioare,", False, False, 32),
        ("", False, False, None),
        ("D I S P U N:", True, True, None),
        ("Art.1. Începând cu data de [DataStart] se stabileşte dreptul la ajutorul pentru încălzirea locuinţei, "
         "pe cel mult [NrLuni] luni, pentru [NrCereri] familii şi persoane singure, în cuantumurile din anexa 1. "
         "Plata se face la data de [DataPlatii].", False, False, 48),
        ("Art.2. Începând cu data de [DataStart] se stabileşte dreptul la suplimentul pentru energie pentru "
         "[NrSup] familii şi persoane singure, în cuantumurile din anexa 2.", False, False, 32),
        ("Art.3. Titularii au obligaţia să comunice Primăriei [Loc] orice modificare a componenţei familiei sau a "
         "veniturilor, în termenul prevăzut de Legea nr. 226/2021.", False, False, 32),
        ("Art.4. Prezenta dispoziţie poate fi contestată potrivit Legii contenciosului administrativ nr. 554/2004; "
         "soluţionarea revine Tribunalului [Tribunal].", False, False, 32),
        ("Art.5. Compartimentul de asistenţă socială al Primăriei [Loc] duce la îndeplinire prezenta dispoziţie, "
         "care se comunică Agenţiei Judeţene pentru Plăţi şi Inspecţie Socială [Judet] şi Instituţiei "
         "Prefectului - judeţul [Judet].", False, False, 48),
        ("", False, False, None),
        ("Data azi, [Dispdata]", False, False, None),
        ("", False, False, None),
    ]
    r = 1
    for text, bold, center, height in rows:
        line(ws, r, text, bold, center, height, size=14 if text == "DISPOZIŢIA" else 11)
        r += 1
    ws.cell(row=r, column=1, value="PRIMAR,").font = Font(name="Times New Roman", bold=True)
    ws.cell(row=r, column=6, value="Contrasemnează, SECRETAR GENERAL,").font = Font(name="Times New Roman", bold=True)
    ws.cell(row=r + 1, column=1, value="[PRIMAR]")
    ws.cell(row=r + 1, column=6, value="[SECRETAR]")


def annex(ws, title, heads, marker, totals, group=None):
    widths = (6, 28, 15.5, 34, 8, 17, 12.5, 10, 12.5, 6)
    for i, width in enumerate(widths):
        ws.column_dimensions["ABCDEFGHIJ"[i]].width = width
    line(ws, 1, title, bold=True, center=True)
    line(ws, 2, "LA DISPOZIŢIA PRIMARULUI NR. [DispNr] / [DispData]", bold=True, center=True)
    head_row = 4
    if group:
        first, last, text = group
        ws.merge_cells(start_row=4, start_column=first, end_row=4, end_column=last)
        ws.cell(row=4, column=first, value=text).alignment = CENTER
        for c in range(first, last + 1):
            ws.cell(row=4, column=c).border = BOX
        for c in range(1, first):
            ws.merge_cells(start_row=4, start_column=c, end_row=5, end_column=c)
        head_row = 5
    for c, text in enumerate(heads, start=1):
        row = head_row if (group and c >= group[0]) else 4
        cell = ws.cell(row=row, column=c, value=text)
        cell.font = Font(bold=True)
        cell.alignment = CENTER
        cell.border = BOX
        if group and c < group[0]:
            ws.cell(row=5, column=c).border = BOX
    ws.row_dimensions[head_row].height = 45
    mrow = head_row + 1
    for c, value in enumerate(marker, start=1):
        v = value.replace("{r}", str(mrow)) if isinstance(value, str) else value
        cell = ws.cell(row=mrow, column=c, value=v)
        if c <= len(heads):
            cell.border = BOX
            cell.alignment = WRAP
    trow = mrow + 1
    ws.cell(row=trow, column=2, value="TOTAL").font = Font(bold=True)
    for c in range(1, len(heads) + 1):
        ws.cell(row=trow, column=c).border = BOX
    for col in totals:
        ws["%s%d" % (col, trow)] = "=SUM(%s%d:%s%d)" % (col, mrow, col, mrow)
        ws["%s%d" % (col, trow)].font = Font(bold=True)
    ws.cell(row=trow + 2, column=2, value="Întocmit,")
    ws.cell(row=trow + 3, column=2, value="[Intocmit]")


wb = Workbook()
disposition(wb.active)
wb.active.title = "Dispozitie"
annex(wb.create_sheet("Anexa 1"), "ANEXA 1",
      ["Nr. crt.", "Nume şi prenume", "CNP", "Adresa", "Nr. pers.", "Procent compensare", "Cuantum lunar",
       "Număr luni", "Cuantum total"],
      ["%NRCRT", "#TITULAR", "#CNP", "#ADRESA", "#NR_MEMBRI", "=G{r}/250*100", "#CUANTUM", "#NR_LUNI",
       "=G{r}*H{r}", "#DBF"],
      ["E", "G", "I"])
annex(wb.create_sheet("Anexa 2"), "ANEXA 2",
      ["Nr. crt.", "Nume şi prenume", "CNP", "Adresa", "Nr. pers.", "Combustibili solizi/petrolieri",
       "Gaze naturale", "Energie electrică", "Energie termică"],
      ["%NRCRT", "#TITULAR", "#CNP", "#ADRESA", "#NR_MEMBRI", "#SUMAL", "#SUMAG", "#SUMAE", "#SUMAT", "#DBF"],
      ["E", "F", "G", "H", "I"], group=(6, 9, "Supliment de energie lunar"))
wb.properties.creator = "Focuvia"
xlsxkit.save(wb, OUT, landscape={"Dispozitie": False, "Anexa 1": True, "Anexa 2": True})
print(OUT)
