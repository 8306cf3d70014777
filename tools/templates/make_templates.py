#!/usr/bin/python3
"""Writes the spreadsheet models and report templates the program embeds.

  /usr/bin/python3 tools/templates/make_templates.py

resources/files/models/     Stat.xlsx, Anexa14.xlsx .. Anexa17.xlsx (copied into the data
                            folder, where the office may edit them)
resources/files/templates/  AJPIS.xlsx, ANEXA22.xlsx .. ANEXA25.xlsx, ANEXA3BC.xlsx

Markers: "[NAME]" and "#NAME" texts are replaced by the program; the row holding "#DBF"
is repeated once per listed record ("%NRCRT" the running number, "#COLUMN" a column).
"""
import os
import sys

from openpyxl import Workbook
from openpyxl.styles import Font

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xlsxkit import BOLD, BOX, DATE, MODELS, MONEY, TEMPLATES, WRAP, col, heads, markers  # noqa: E402,F401
from xlsxkit import annex_head, save, signature  # noqa: E402

# Default income brackets: upper limits and amounts.
LIMITS = [200, 320, 440, 560, 680, 920, 1040, 1160, 1280, 1386, 2053]
AMOUNTS = [500, 450, 400, 350, 300, 250, 200, 150, 100, 50, 50]
COEF = ["1.0", "0.9", "0.8", "0.7", "0.6", "0.5", "0.4", "0.3", "0.2", "0.1", "0.1"]


def bracket_label(b):
    lo = -1 if b == 1 else (LIMITS[8] if b == 11 else LIMITS[b - 2])
    hi = LIMITS[b - 1]
    text = "0 - %d" % hi if lo < 0 else "%d,1 - %d" % (lo, hi)
    if b == 10:
        text += " (familii)"
    if b == 11:
        text += " (persoane singure)"
    return text


# --- Stat.xlsx: the payment statement -------------------------------------------------
def stat():
    wb = Workbook()
    sheets = [
        ("Cumulat", "privind ajutoarele pentru incalzirea locuintei cu energie electrica si a suplimentelor pentru energie",
         ["#CUANTUM", "#NR_LUNI", "#TOTAL", "#SUMAL", "#SUMAG", "#SUMAT", "#SUMAE", "=I11+J11+K11+L11+M11"],
         ["Cuantum lunar ajutor\r- lei -", "Numar luni\r- luni -", "Total ajutor\r- lei -", "Supliment combustibili\r- lei -",
          "Supliment gaze\r- lei -", "Supliment termica\r- lei -", "Supliment electrica\r- lei -", "Total de plata\r- lei -"],
         [7, 9, 10, 11, 12, 13, 14]),
        ("Ajutoare", "privind ajutoarele pentru incalzirea locuintei cu energie electrica",
         ["#CUANTUM", "#NR_LUNI", "#TOTAL"],
         ["Cuantum lunar ajutor\r- lei -", "Numar luni\r- luni -", "Total ajutor\r- lei -"], [7, 9]),
        ("Suplimente", "privind suplimentele pentru energie",
         ["#SUMAL", "#SUMAG", "#SUMAT", "#SUMAE", "=G11+H11+I11+J11"],
         ["Supliment combustibili\r- lei -", "Supliment gaze\r- lei -", "Supliment termica\r- lei -",
          "Supliment electrica\r- lei -", "Total suplimente\r- lei -"], [7, 8, 9, 10, 11]),
    ]
    first = True
    for name, subtitle, amounts, amount_heads, summed in sheets:
        ws = wb.active if first else wb.create_sheet()
        first = False
        ws.title = name
        ws["A1"] = "R O M A N I A"
        ws["A2"] = "#Judet"
        ws["A3"] = "#Primaria"
        ws["D4"] = "SITUATIE PLATI"
        ws["D4"].font = Font(bold=True, size=14)
        ws["B5"] = subtitle
        ws["D6"] = "#Luna"
        titles = ["Nr. crt.", "Beneficiarul ajutorului", "CNP", "Numar dispozitie primar", "Data dispozitie",
                  "Adresa beneficiarului"] + [h.replace("\r", "\n") for h in amount_heads] + ["SEMNATURA"]
        heads(ws, 8, titles, 60)
        for i in range(1, len(titles) + 1):
            ws.cell(row=9, column=i, value=i).alignment = WRAP
            ws.cell(row=9, column=i).border = BOX
        ws.row_dimensions[10].height = 4
        row = ["%NRCRT", "#Titular", "#CNP", "#NRDISP", "#DATADISP", "#ADRESA"] + amounts + ["", "#DBF"]
        fmts = {5: DATE}
        for i in range(7, 7 + len(amounts)):
            fmts[i] = MONEY
        markers(ws, 11, row, fmts)
        ws.cell(row=12, column=2, value="TOTAL GENERAL").font = BOLD
        # The total starts under the row of column numbers (row 9), at the thin spacer row,
        # and grows with the filled rows.
        for c in summed:
            ws.cell(row=12, column=c, value="=SUM(%s10:%s11)" % (col(c), col(c))).number_format = MONEY
            ws.cell(row=12, column=c).font = BOLD
        ws["B15"] = "#P1"
        ws["B16"] = "#PRIMAR"
        ws["F15"] = "#C1"
        ws["F16"] = "#C2"
        ws["J15"] = "#I1"
        ws["J16"] = "#I2"
        ws.column_dimensions["B"].width = 26
        ws.column_dimensions["C"].width = 15.5
        ws.column_dimensions["D"].width = 11
        ws.column_dimensions["F"].width = 30
        ws.column_dimensions[col(len(titles))].width = 16
        for c in range(7, 7 + len(amounts)):
            ws.column_dimensions[col(c)].width = 12.5
    save(wb, os.path.join(MODELS, "Stat.xlsx"))


# --- Anexa 3 and 21 (AJPIS) -------------------------------------------------------------
ANEXA3_HEADS = ["Nr. crt.", "Titular", "CNP", "Adresa", "Cod furnizor client", "POD", "Numar membri in familie",
                "Venit lunar/membru de familie", "Numar dispozitie primar", "Nivel compens (%)",
                "Cuantum maxim ajutor (lei)", "Valoare totala ajutor"]


def ajpis():
    wb = Workbook()
    names = ["5luni", "4luni", "3luni", "2luni", "1luna"]
    for s, name in enumerate(names):
        months = 5 - s
        ws = wb.active if s == 0 else wb.create_sheet()
        ws.title = name
        ws["A1"] = "ROMANIA"
        ws["A2"] = "Judetul"
        ws["J1"] = "ANEXA nr.3"
        ws["J2"] = "la normele metodologice"
        ws["A5"] = "C.I.F."
        ws["C5"] = "U.A.T."
        ws["E7"] = "SITUATIA"
        ws["E7"].font = Font(bold=True, size=13)
        ws["C8"] = "privind beneficiarii si cuantumul ajutoarelor pentru energie electrica"
        ws["C9"] = "beneficiari cu %d %s de ajutor" % (months, "luna" if months == 1 else "luni")
        ws["D16"] = "Primar,"
        if s == 0:
            ws["B2"] = "[JUDET]"
            ws["B5"] = "[CIF]"
            ws["D5"] = "[UAT]"
            ws["D17"] = "[Primar]"
        else:
            for ref in ("B2", "B5", "D5", "D17"):
                ws[ref] = "='5luni'!%s" % ref
        heads(ws, 11, ANEXA3_HEADS, 60)
        total = "=K12" if months == 1 else "=K12*%d" % months
        markers(ws, 12, ["%NRCRT", "#SUBSEMN", "#CNP", "#ADRESA", "#CODCLE", "#PODE", "#NR_MEMBRI", "#VENITM",
                         "#NR_DISP", "=K12/500*100", "#CUANTUM", total, "#DBF"], {10: "0.00", 11: MONEY, 12: MONEY})
        ws["A13"] = "TOTAL: "
        ws["A13"].font = BOLD
        ws["K13"] = "=SUM(K11:K12)"
        ws["L13"] = "=SUM(L11:L12)"
        ws.column_dimensions["B"].width = 28
        ws.column_dimensions["D"].width = 35
    ws = wb.create_sheet("RapStat")
    ws["A1"] = "ANEXA NR. 21"
    ws["A2"] = "AJUTOARE PENTRU ÎNCĂLZIREA LOCUINŢEI CU ENERGIE ELECTRICA"
    ws["A3"] = "PENTRU FAMILII ŞI PERSOANE SINGURE"
    heads(ws, 5, ["Venit net mediu lunar pe membru de familie (lei)", "Coeficient / cuantum (lei)", "Numar luni",
                  "Total familii", "Familii cu 2 membri", "Familii cu 3 membri", "Familii cu 4 membri",
                  "Familii cu 5 membri", "Familii cu peste 5 membri", "Persoane singure"], 60)
    month_labels = ["  5 luni", "  4 luni", "  3 luni", "  2 luni", "1 lună"]
    for b in range(1, 12):
        top = 5 * b + 2
        ws.cell(row=top, column=1, value=bracket_label(b))
        ws.cell(row=top, column=2, value="%s / %d" % (COEF[b - 1], AMOUNTS[b - 1]))
        for d in range(5):
            r = top + d
            ws.cell(row=r, column=3, value=month_labels[d])
            ws.cell(row=r, column=4, value="=SUM(E%d:I%d)" % (r, r))
            for c in range(5, 11):
                skipped = (b == 10 and c == 10) or (b == 11 and c < 10)
                ws.cell(row=r, column=c, value="-" if skipped else 0)
            for c in range(1, 11):
                ws.cell(row=r, column=c).border = BOX
    for d in range(5):
        r = 62 + d
        ws.cell(row=r, column=1, value="Total").font = BOLD
        ws.cell(row=r, column=3, value=month_labels[d])
        for c in range(4, 11):
            # A list of cells, not a sum of them: the skipped cells hold "-", which SUM
            # passes over and "+" would turn into #VALUE!.
            cells = ",".join("%s%d" % (col(c), 5 * b + 2 + d) for b in range(1, 12))
            ws.cell(row=r, column=c, value="=SUM(%s)" % cells)
    ws["A67"] = "TOTAL GENERAL"
    ws["A67"].font = BOLD
    for c in range(4, 11):
        ws.cell(row=67, column=c, value="=SUM(%s62:%s66)" % (col(c), col(c)))
    ws["B77"] = "Primar,"
    ws["B78"] = "='5luni'!D17"
    ws["G77"] = "Intocmit,"
    ws["G78"] = "[Intocmit]"
    ws.column_dimensions["A"].width = 28
    ws.column_dimensions["B"].width = 14
    save(wb, os.path.join(TEMPLATES, "AJPIS.xlsx"), titles={"RapStat": (5, 5)}, landscape={"RapStat": False})


# --- Anexa 22 ---------------------------------------------------------------------------
def anexa22():
    wb = Workbook()
    ws = wb.active
    ws.title = "Raport"
    ws["A1"] = "U.A.T."
    ws["B1"] = "[UAT]"
    ws["M1"] = "ANEXA Nr.22"
    ws["D3"] = "PLĂŢI AJUTOARE PENTRU ÎNCĂLZIREA LOCUINŢEI"
    ws["D3"].font = Font(bold=True, size=13)
    ws["A5"] = "Venit net mediu lunar pe membru de familie (lei)"
    ws["B5"] = "Plati pentru luna"
    ws["C5"] = "Coeficient"
    ws["D5"] = "Total"
    ws["E4"] = "Plati in luna"
    pay = ["Decembrie", "Ianuarie", "Februarie", "Martie", "Aprilie", "Mai", "Iunie", "Iulie", "August"]
    for i, m in enumerate(pay):
        c = 5 + 2 * i
        ws.cell(row=5, column=c, value=m).font = BOLD
        ws.cell(row=6, column=c, value="familii")
        ws.cell(row=6, column=c + 1, value="persoane singure")
    for c in range(1, 23):
        ws.cell(row=7, column=c, value=c).alignment = WRAP
        for r in (4, 5, 6):
            ws.cell(row=r, column=c).alignment = WRAP
    ws.row_dimensions[5].height = 45
    ws.row_dimensions[6].height = 30
    for_month = ["noiembrie", "decembrie", "ianuarie", "februarie", "martie"]
    for b in range(1, 12):
        top = 5 * b + 3
        ws.cell(row=top, column=1, value=bracket_label(b))
        for d in range(5):
            r = top + d
            ws.cell(row=r, column=2, value=for_month[d])
            ws.cell(row=r, column=3, value=float(COEF[b - 1]))
            ws.cell(row=r, column=4, value="=SUM(E%d:V%d)" % (r, r))
            for c in range(5, 23):
                ws.cell(row=r, column=c, value=0).number_format = MONEY
            for c in range(1, 23):
                ws.cell(row=r, column=c).border = BOX
    for d in range(5):
        r = 63 + d
        ws.cell(row=r, column=1, value="Total").font = BOLD
        ws.cell(row=r, column=2, value=for_month[d])
        for c in range(4, 23):
            cells = "+".join("%s%d" % (col(c), 5 * b + 3 + d) for b in range(1, 12))
            ws.cell(row=r, column=c, value="=SUM(%s)" % cells).number_format = MONEY
    ws["L69"] = "Intocmit,"
    ws["L70"] = "[Intocmit]"
    ws.column_dimensions["A"].width = 26
    for c in range(5, 23):
        ws.column_dimensions[col(c)].width = 11
    save(wb, os.path.join(TEMPLATES, "ANEXA22.xlsx"), titles={"Raport": (4, 7)}, landscape={"Raport": True})


# --- Anexa 23 and 24 --------------------------------------------------------------------
def anexa23_24(number, title, fmt, out):
    wb = Workbook()
    ws = wb.active
    ws.title = "Anexa%d" % number
    ws["A1"] = "U.A.T. [UAT]"
    ws["K1"] = "ANEXA Nr.%d" % number
    ws["C3"] = title
    ws["C3"].font = Font(bold=True, size=13)
    ws["A4"] = "[TIPS]"
    ws["A6"] = "Luna"
    ws["B6"] = "Categoria"
    for b in range(1, 12):
        ws.cell(row=6, column=b + 3, value=bracket_label(b))
    ws["O6"] = "TOTAL"
    for c in range(1, 16):
        ws.cell(row=6, column=c).font = BOLD
        ws.cell(row=6, column=c).alignment = WRAP
    ws.row_dimensions[6].height = 45
    ws["A7"] = "Total"
    ws["B7"] = "familii"
    ws["B8"] = "persoane singure"
    months = ["Ianuarie", "Februarie", "Martie", "Aprilie", "Mai", "Iunie", "Iulie", "August", "Septembrie",
              "Octombrie", "Noiembrie", "Decembrie"]
    for m in range(1, 13):
        fam, single = 2 * m + 7, 2 * m + 8
        ws.cell(row=fam, column=1, value=months[m - 1])
        ws.cell(row=fam, column=2, value="familii")
        ws.cell(row=single, column=2, value="persoane singure")
        for c in range(4, 15):
            ws.cell(row=fam, column=c, value=0).number_format = fmt
            ws.cell(row=single, column=c, value=0).number_format = fmt
    for c in range(4, 15):
        L = col(c)
        ws.cell(row=7, column=c, value="=" + "+".join("%s%d" % (L, 2 * m + 7) for m in range(1, 13))).number_format = fmt
        ws.cell(row=8, column=c, value="=" + "+".join("%s%d" % (L, 2 * m + 8) for m in range(1, 13))).number_format = fmt
    for r in range(7, 33):
        ws.cell(row=r, column=15, value="=SUM(D%d:N%d)" % (r, r)).number_format = fmt
        for c in range(1, 16):
            ws.cell(row=r, column=c).border = BOX
    ws["E34"] = "Intocmit,"
    ws["E35"] = "[Intocmit]"
    ws.column_dimensions["B"].width = 16
    for c in range(4, 16):
        ws.column_dimensions[col(c)].width = 11 if fmt == MONEY else 9
    save(wb, os.path.join(TEMPLATES, out), titles={ws.title: (6, 6)}, landscape={ws.title: True})


# --- Anexa 25 ---------------------------------------------------------------------------
def anexa25():
    wb = Workbook()
    ws = wb.active
    ws.title = "Anexa25"
    ws["A1"] = "ANEXA nr.25"
    ws["A2"] = "Judetul [JUDET]"
    ws["A3"] = "Primarul comunei/orasului/municipiului [Localit]"
    ws["B4"] = "SITUATIE"
    ws["B4"].font = Font(bold=True, size=13)
    ws["A5"] = "Furnizor:"
    ws["B5"] = "[Furnizor]"
    ws["A9"] = ("cu titularii de ajutor pentru incalzirea locuintei/supliment pentru energie, in evidenta, "
                "si pentru care se solicita decontarea sumelor in luna [Luna]")
    heads(ws, 11, ["Nr. crt.", "Numele si prenumele", "C.N.P.", "Plati efectuate in luna raportata (lei)"])
    markers(ws, 12, ["%NRCRT", "#SUBSEMN", "#CNP", "#SUMAT", "#DBF"], {4: MONEY})
    ws["A13"] = "Total"
    ws["A13"].font = BOLD
    ws["D13"] = "=SUM(D11:D12)"
    ws["D13"].number_format = MONEY
    ws.column_dimensions["B"].width = 32
    ws.column_dimensions["C"].width = 16
    ws.column_dimensions["D"].width = 22
    save(wb, os.path.join(TEMPLATES, "ANEXA25.xlsx"))


# --- Anexa 14 .. 17 (models of the data folder) -----------------------------------------
def anexa_model(number, title, titles, row, total_col):
    wb = Workbook()
    ws = wb.active
    annex_head(ws, number, title)
    heads(ws, 9, titles, 60)
    fmts = {i: MONEY for i, v in enumerate(row, 1) if v.startswith("#SUMA")}
    markers(ws, 10, row, fmts)
    primar = 13 if number == 14 else 14
    if total_col:
        ws["A11"] = "TOTAL"
        ws["A11"].font = BOLD
        L = col(total_col)
        ws.cell(row=11, column=total_col, value="=SUM(%s9:%s10)" % (L, L)).number_format = MONEY
    signature(ws, primar - 1)
    save(wb, os.path.join(MODELS, "Anexa%d.xlsx" % number))


def anexa3bc():
    wb = Workbook()
    ws = wb.active
    ws.title = "Anexa3"
    ws["A1"] = "ROMANIA"
    ws["J1"] = "ANEXA nr.3"
    ws["A2"] = "Judetul"
    ws["B2"] = "[JUDET]"
    ws["A4"] = "Primarul comunei/orasului/minicipiului"
    ws["D4"] = "[CIF]"
    ws["E4"] = "[UAT]"
    ws["E6"] = "SITUATIA"
    ws["E6"].font = Font(bold=True, size=13)
    ws["C7"] = "privind beneficiarii si cuantumul ajutoarelor pentru energie electrica"
    ws["A8"] = "luna [LUNA] / anul [ANUL]"
    heads(ws, 10, ["Nr. crt.", "Titular", "CNP", "Adresa", "Cod furnizor client", "CLC", "Numar membri in familie",
                   "Venit lunar/membru de familie", "Numar dispozitie primar", "Nivel compensare (%)",
                   "Cuantum maxim ajutor (lei)"], 60)
    markers(ws, 11, ["%NRCRT", "#SUBSEMN", "#CNP", "#ADRESA", "#CODCLE", "#PODE", "#NR_MEMBRI", "#VENITM",
                     "#NR_DISP", "=K11/500*100", "#CUANTUM", "#DBF"], {10: "0.00", 11: MONEY})
    ws["A12"] = "TOTAL: "
    ws["A12"].font = BOLD
    ws["K12"] = "=SUM(K10:K11)"
    signature(ws, 15)
    save(wb, os.path.join(TEMPLATES, "ANEXA3BC.xlsx"))


if __name__ == "__main__":
    os.makedirs(MODELS, exist_ok=True)
    os.makedirs(TEMPLATES, exist_ok=True)
    stat()
    ajpis()
    anexa22()
    anexa23_24(23, "NUMAR BENEFICIARI SUPLIMENT PENTRU ENERGIE", "0", "ANEXA23.xlsx")
    anexa23_24(24, "SUME PLATITE SUPLIMENT PENTRU ENERGIE", MONEY, "ANEXA24.xlsx")
    anexa25()
    common = ["Nr. crt.", "Titular", "CNP", "Adresa"]
    anexa_model(14, "privind beneficiarii si cuantumul suplimentului pentru energie termica",
                common + ["Cod furnizor client", "Venit lunar/membru de familie", "Cuantum supliment (lei)",
                          "Numar dispozitie primar"],
                ["%NRCRT", "#TITULAR", "#CNP", "#ADRESA", "#CODCLT", "#VENITM", "#SUMAT", "#NR_DISP", "#DBF"], 0)
    anexa_model(15, "privind beneficiarii si cuantumul suplimentului pentru gaze naturale",
                common + ["Cod furnizor client", "CLC", "Numar membri in familie", "Venit lunar/membru de familie",
                          "Numar dispozitie primar", "Cuantum supliment (lei)"],
                ["%NRCRT", "#TITULAR", "#CNP", "#ADRESA", "#CODCLG", "#PODG", "#NR_MEMBRI", "#VENITM", "#NR_DISP",
                 "#SUMAG", "#DBF"], 10)
    anexa_model(16, "privind beneficiarii si cuantumul suplimentului pentru energie electrica",
                common + ["Cod furnizor client", "POD", "Numar membri in familie", "Venit lunar/membru de familie",
                          "Numar dispozitie primar", "Cuantum supliment (lei)"],
                ["%NRCRT", "#TITULAR", "#CNP", "#ADRESA", "#CODCLE", "#PODE", "#NR_MEMBRI", "#VENITM", "#NR_DISP",
                 "#SUMAE", "#DBF"], 10)
    anexa_model(17, "privind beneficiarii si cuantumul suplimentului pentru combustibili solizi sau lichizi",
                common + ["Numar dispozitie primar", "Numar membri in familie", "Venit lunar/membru de familie",
                          "Cuantum supliment (lei)"],
                ["%NRCRT", "#TITULAR", "#CNP", "#ADRESA", "#NR_DISP", "#NR_MEMBRI", "#VENITM", "#SUMAL", "#DBF"], 8)
    anexa3bc()
