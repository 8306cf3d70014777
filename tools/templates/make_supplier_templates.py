#!/usr/bin/python3
"""Writes the templates of the supplier reports, the treasury package and the other lists.

  /usr/bin/python3 tools/templates/make_supplier_templates.py

resources/files/templates/  ANEXA3.xlsx, ANEXA16.xlsx, ANEXA15.xlsx (supplier annexes),
                            EONGAZ.xlsx (E-On import layout), TREZANX2.xlsx,
                            TREZANX3.rtf, MODELTRZ.dbf (treasury), LISTAPERS.xlsx,
                            SITMEM.xlsx, CONTROL.xlsx (lists)

Markers as in make_templates.py (both build on xlsxkit.py): "[NAME]" and "#NAME" texts are replaced by the program,
the row holding "#DBF" is repeated once per listed record.
"""
import os
import struct
import sys

from openpyxl import Workbook
from openpyxl.styles import Alignment, Font

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rtfgen  # noqa: E402
import xlsxkit as mt  # noqa: E402
from xlsxkit import BOLD, DATE, MONEY, TEMPLATES  # noqa: E402


# --- Anexa 3 per supplier ---------------------------------------------------------------
def anexa3():
    wb = Workbook()
    ws = wb.active
    ws.title = "Anexa3"
    ws["A1"] = "ROMANIA"
    ws["J1"] = "ANEXA nr.3"
    ws["A2"] = "Judetul"
    ws["B2"] = "[JUDET]"
    ws["A5"] = "C.I.F."
    ws["B5"] = "[CIF]"
    ws["C5"] = "U.A.T."
    ws["D5"] = "[UAT]"
    ws["E7"] = "SITUATIA"
    ws["E7"].font = Font(bold=True, size=13)
    ws["C8"] = "privind beneficiarii si cuantumul ajutoarelor pentru energie electrica"
    ws["C9"] = "luna [LUNA] / anul [ANUL]"
    ws["C10"] = "Furnizor: [FURNIZOR]"
    mt.heads(ws, 11, ["Nr. crt.", "Titular", "CNP", "Adresa", "Numar dispozitie primar", "Numar membri in familie",
                      "Venit lunar/membru de familie", "Cod furnizor client", "CLC", "Nivel compen- sare (%)",
                      "Cuantum maxim ajutor (lei)"], 60)
    ws["A12"] = "NUMAR BENEFICIARI"
    ws["B12"] = "=COUNTA(B13:B15)"
    ws["D12"] = "TOTALURI --- >"
    ws["F12"] = "=SUM(F13:F15)"
    ws["G12"] = '=IFERROR(AVERAGE(G13:G15),0)'
    ws["G12"].number_format = "0.00"
    ws["K12"] = "=SUM(K13:K15)"
    ws["K12"].number_format = MONEY
    for ref in ("A12", "D12", "B12", "F12", "G12", "K12"):
        ws[ref].font = BOLD
    # "NUMAR BENEFICIARI" on two lines of its own column, not cut by the count beside it.
    ws["A12"].alignment = Alignment(wrap_text=True, vertical="center")
    ws.row_dimensions[12].height = 30
    ws.column_dimensions["A"].width = 15
    ws.row_dimensions[13].height = 4
    mt.markers(ws, 14, ["%NRCRT", "#SUBSEMN", "#CNP", "#ADRESA", "#NR_DISP", "#NR_MEMBRI", "#VENITM", "#CODCLE",
                        "#PODE", "=K14/250*100", "#CUANTUM", "#DBF"], {7: "0.00", 10: "0.00", 11: MONEY})
    mt.signature(ws, 17)
    mt.save(wb, os.path.join(TEMPLATES, "ANEXA3.xlsx"))


# --- Anexa 16 and 15 per supplier: the office's models with the supplier's name ---------
def supplier_annex(number, title, row):
    wb = Workbook()
    ws = wb.active
    mt.annex_head(ws, number, title)
    ws["A8"] = "Furnizor: [FURNIZOR]"
    mt.heads(ws, 9, ["Nr. crt.", "Titular", "CNP", "Adresa", "Cod furnizor client",
                     "POD" if number == 16 else "CLC", "Numar membri in familie",
                     "Venit lunar/membru de familie", "Numar dispozitie primar", "Cuantum supliment (lei)"], 60)
    mt.markers(ws, 10, row, {10: MONEY})
    ws["A11"] = "TOTAL"
    ws["A11"].font = BOLD
    ws["J11"] = "=SUM(J9:J10)"
    ws["J11"].number_format = MONEY
    mt.signature(ws, 13)
    mt.save(wb, os.path.join(TEMPLATES, "ANEXA%d.xlsx" % number))


# --- E-On Gaz Tg.Mures import layout ----------------------------------------------------
EON_HEADS = ["CRC", "Primarie", "Nr Dispozitie", "Ajutor Total", "Ajutor Stat", "Ajutor Local", "Cod Abonat",
             "Nume Titular", "Prenume Titular", "Tip Client", "Nume Beneficiar", "Prenume Beneficiar",
             "CNP Beneficiar", "Judet", "Cod Loc", "Localitate", "Cod Str", "Strada", "Numar", "Supliment", "Bloc",
             "AP", "Punct Consum", "Instalatie", "Numar Membri", "Venit Membru", "Luna Ajutor"]


def eongaz():
    wb = Workbook()
    ws = wb.active
    ws.title = "Excel Output"
    for i, h in enumerate(EON_HEADS, 1):
        ws.cell(row=1, column=i, value=h).font = BOLD
    mt.save(wb, os.path.join(TEMPLATES, "EONGAZ.xlsx"), titles={"Excel Output": (1, 1)})


# --- Treasury ---------------------------------------------------------------------------
def trezanx2():
    wb = Workbook()
    ws = wb.active
    ws.title = "Anexa2"
    ws["A1"] = "#JUDETUL"
    ws["E1"] = "Anexa nr.2"
    ws["A2"] = "Unitatea administrativ-teritoriala"
    ws["C2"] = "#UAT"
    ws["A3"] = "[Situatia]"
    ws["A3"].font = BOLD
    ws["A4"] = ("cu titularii de drepturi cu caracter social, in evidenta si platiti, sau, dupa caz, pentru care "
                "se vireaza sumele")
    ws["A5"] = "[data]"
    mt.heads(ws, 7, ["Nr. crt.", "Nume si prenume", "Numar membri familie/copii", "Cod numeric personal",
                     "Plati efectuate in luna raportata (lei)"], 60)
    ws.row_dimensions[8].height = 4
    mt.markers(ws, 9, ["%NRCRT", "#NUMEPREN", "#NRPERS", "#CNP", "#SUMA", "#DBF"], {5: MONEY})
    ws["A10"] = "TOTAL"
    ws["A10"].font = BOLD
    ws["C10"] = "=SUM(C8:C9)"
    ws["E10"] = "=SUM(E8:E9)"
    ws["E10"].number_format = MONEY
    ws["A11"] = "[NrPers]"
    ws["B11"] = "persoane"
    ws["C12"] = "Ordonator de credite,"
    ws["C13"] = "[Primar]"
    ws.column_dimensions["B"].width = 32
    ws.column_dimensions["D"].width = 16
    ws.column_dimensions["E"].width = 20
    mt.save(wb, os.path.join(TEMPLATES, "TREZANX2.xlsx"))


def trezanx3():
    d = rtfgen.Doc("Anexa nr.3 - centralizator trezorerie")
    d.p("Anexa nr.3", align="r")
    d.p("JUDETUL [CODJUD] [DENUMJUD]", align="l", bold=True)
    d.p("Unitatea administrativ-teritoriala: [CODUNIT] [DENUMUNIT]", align="l", bold=True, after=240)
    d.p("CENTRALIZATOR cu privire la sumele aferente drepturilor de natura sociala reprezentand "
        "[DenumireAjutor], cod [CODAJUTOR]", align="c", bold=True)
    d.p("nr. ................ / data [DATA]", align="c", after=240)
    # The first column holds "TOTAL" on one line.
    d.table([1150, 2100, 1950, 2100, 1800], [
        ["Nr.crt.", "Numar titulari drepturi de natura sociala", "Felul documentului de plata (CEC/OP)",
         "Nr/data documentului de plata", "Suma"],
        ["1.", "[NR1]", "CEC", "", "[Suma1]"],
        ["2.", "[NR2]", "OP", "", "[Suma2]"],
        ["TOTAL", "[NR]", "", "", "[SUMA]"],
    ])
    d.p("", after=240)
    d.p("Ordonator de credite,", align="l")
    d.p("[Primar]", align="l")
    with open(os.path.join(TEMPLATES, "TREZANX3.rtf"), "wb") as f:
        f.write(d.text().encode("ascii"))


# The payment file: a FoxPro table without records (version 0x30, Windows ANSI mark 0x03).
MODELTRZ_FIELDS = [("CODJUD", "C", 2, 0), ("CODFISC", "C", 10, 0), ("CNP", "C", 13, 0), ("CODAJUT", "C", 3, 0),
                   ("NUMEPREN", "C", 60, 0), ("NRPERS", "N", 2, 0), ("SUMA", "N", 10, 2), ("DTPLATCRT", "D", 8, 0),
                   ("DATA_PREL", "D", 8, 0)]


def modeltrz():
    record = 1 + sum(f[2] for f in MODELTRZ_FIELDS)
    header = 32 + 32 * len(MODELTRZ_FIELDS) + 1 + 263
    out = bytearray(struct.pack("<B3BIHH", 0x30, 124, 1, 1, 0, header, record))
    out += bytes(16)
    out += bytes([0, 0x03, 0, 0])
    offset = 1
    for name, kind, width, dec in MODELTRZ_FIELDS:
        d = bytearray(32)
        d[0:len(name)] = name.encode("ascii")
        d[11] = ord(kind)
        d[12:16] = struct.pack("<I", offset)
        d[16] = width
        d[17] = dec
        out += d
        offset += width
    out += b"\x0d" + bytes(263)
    assert len(out) == header == 584 and record == 117
    with open(os.path.join(TEMPLATES, "MODELTRZ.dbf"), "wb") as f:
        f.write(bytes(out) + b"\x1a")


# --- Lists ------------------------------------------------------------------------------
def listapers():
    wb = Workbook()
    ws = wb.active
    ws.title = "ListaPers"
    ws["A2"] = "LISTA PERSOANELOR BENEFICIARE DE AJUTOARE DE CALDURA"
    ws["A2"].font = Font(bold=True, size=13)
    ws["C3"] = "la data de"
    ws["D3"] = "=TODAY()"
    ws["D3"].number_format = DATE
    mt.heads(ws, 5, ["Nr. crt.", "Nume si prenume", "CNP", "Venit lunar       -lei-", "Calitate", "Varsta",
                     "Data nasterii"], 45)
    # The birth date follows the century digit of the personal code: 5 and 6 are the
    # 2000s, every other digit the 1900s; the age is counted in years of 365.25 days.
    birth = ('=IF(LEN(C6)<7,"",DATE(IF(OR(LEFT(C6,1)="5",LEFT(C6,1)="6"),2000,1900)+VALUE(MID(C6,2,2)),'
             'VALUE(MID(C6,4,2)),VALUE(MID(C6,6,2))))')
    age = '=IF(G6="","",INT((TODAY()-G6)/365.25))'
    mt.markers(ws, 6, ["%NRCRT", "#TITULAR", "#CNP", "#VENIT", "#CALITATE", age, birth, "#DBF"],
               {4: MONEY, 7: DATE})
    ws.column_dimensions["B"].width = 32
    ws.column_dimensions["C"].width = 16
    ws.column_dimensions["G"].width = 12
    mt.save(wb, os.path.join(TEMPLATES, "LISTAPERS.xlsx"))


def sitmem():
    wb = Workbook()
    ws = wb.active
    ws.title = "Situatia Membrilor"
    ws["A1"] = "SITUATIA MEMBRILOR DIN DOSARELE DE AJUTOARE INCALZIRE LEMNE/TERMIC/GAZE/ELECTRIC"
    ws["A1"].font = Font(bold=True, size=12)
    mt.heads(ws, 3, ["NR. CRT", "NUME TITULAR", "PRENUME TITULAR", "CNP TITULAR", "NUME MEMBRI", "PRENUME MEMBRI",
                     "CNP MEMBRI", "LOCALITATE"], 30)
    mt.markers(ws, 4, ["%NRCRT", "#NUMET", "#PRENUMET", "#CNPT", "#NUMEM", "#PRENUMEM", "#CNPM", "#LOC", "#DBF"])
    for c in "BCEF":
        ws.column_dimensions[c].width = 22
    ws.column_dimensions["D"].width = 16
    ws.column_dimensions["G"].width = 16
    ws.column_dimensions["H"].width = 24
    mt.save(wb, os.path.join(TEMPLATES, "SITMEM.xlsx"))


def control():
    wb = Workbook()
    ws = wb.active
    ws.title = "CSL"
    ws["A1"] = "SITUAŢIA privind beneficiarii şi cuantumul ajutoarelor pentru gaze naturale"
    ws["A1"].font = Font(bold=True, size=12)
    top = ["Nr crt", "Titular", "CNP", "Adresa", "Cod furnizor/ client", "Nr membri în familie",
           "Venit lunar/ membru familie", "Nr dispoziţie primar",
           "Cuantumul lunar al ajutorului stabilit prin  dispoziţia primarului", "", "Judeţ", "Primăria", "Luna",
           "An", "Titular", "", "Cuantum total venituri", "Număr camere locuință ocupate"]
    mt.heads(ws, 4, top, 60)
    for i, t in enumerate(["", "Nume prenume", "", "", "", "", "", "", "Buget de stat", "Buget local", "", "", "",
                           "", "Starea civilă", "Situația școlară", "", ""], 1):
        ws.cell(row=5, column=i, value=t or None).font = BOLD
    mt.markers(ws, 6, ["%NRCRT", "#TITULAR", "#CNP", "#ADRESA", "#CODTIT", "#NR_MEMBRI", "#VENITM", "#NR_DISP",
                       "#CUANTUM", 0, "#JUD", "#PRIMARIE", "#LUNA", "#AN", "#STCIV", "#SITSCOL", "#TVENIT", "#NRCAM",
                       "#DBF"], {7: "0.00", 9: MONEY, 17: MONEY})
    ws.column_dimensions["B"].width = 28
    ws.column_dimensions["D"].width = 40
    mt.save(wb, os.path.join(TEMPLATES, "CONTROL.xlsx"))


if __name__ == "__main__":
    os.makedirs(TEMPLATES, exist_ok=True)
    anexa3()
    supplier_annex(16, "privind beneficiarii si cuantumul suplimentului pentru energie electrica",
                   ["%NRCRT", "#TITULAR", "#CNP", "#ADRESA", "#CODCLE", "#PODE", "#NR_MEMBRI", "#VENITM",
                    "#NR_DISP", "#SUMAE", "#DBF"])
    supplier_annex(15, "privind beneficiarii si cuantumul suplimentului pentru gaze naturale",
                   ["%NRCRT", "#TITULAR", "#CNP", "#ADRESA", "#CODCLG", "#PODG", "#NR_MEMBRI", "#VENITM",
                    "#NR_DISP", "#SUMAG", "#DBF"])
    eongaz()
    trezanx2()
    trezanx3()
    modeltrz()
    listapers()
    sitmem()
    control()
