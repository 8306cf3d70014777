#!/usr/bin/env python3
"""A data folder as another program leaves it, written by a dBase writer of the tests'
own (not the program's storage engine), and the same folder with zeros written.

    python3 make_foreign.py [output folder]     (default: beside this script)

writes two folders:
  blank/  zero amounts, counts and months left blank (one SUMAG written as 0, as a row
          this program has saved), blank dates, upper-case file names (CERERI.DBF,
          OAMENI.DBF, LOG.DBF), a deleted row in each table, OAMENI.DBF with a dBase IV
          header (0x8B) and its memo file OAMENI.DBT beside it;
  zero/   the same rows with every blank number written as 0 (dates stay blank).
The working month is 11.2023 (key 24286); October 2023 (24285) holds the month before.
"""
import os
import struct
import sys

NOV, OCT = 11 + 12 * 2023 - 1, 10 + 12 * 2023 - 1

CERERI = [  # name, type, width, decimals
    ("NRCRT", "N", 12, 0), ("LUNADEC", "N", 10, 0), ("LUNACRT", "N", 10, 0), ("SUBSEMN", "C", 32, 0),
    ("CNP", "C", 13, 0), ("LOCALIT", "C", 60, 0), ("ADRESA", "C", 60, 0), ("NR_MEMBRI", "N", 5, 0),
    ("TVENIT", "N", 10, 2), ("VENITM", "N", 10, 2), ("L416", "C", 1, 0), ("ASF", "C", 1, 0),
    ("CUAJUT", "C", 1, 0), ("SUMAL", "N", 10, 2), ("TITG", "C", 32, 0), ("CNPG", "C", 13, 0),
    ("FURNG", "C", 60, 0), ("CODCLG", "C", 20, 0), ("PODG", "C", 20, 0), ("SUMAG", "N", 10, 2),
    ("TITE", "C", 32, 0), ("CNPE", "C", 13, 0), ("FURNE", "C", 60, 0), ("CODCLE", "C", 20, 0),
    ("PODE", "C", 20, 0), ("SUMAE", "N", 10, 2), ("TITT", "C", 32, 0), ("CNPT", "C", 13, 0),
    ("FURNT", "C", 60, 0), ("CODCLT", "C", 20, 0), ("SUMAT", "N", 10, 2), ("CUANTUM", "N", 10, 2),
    ("NR_LUNI", "N", 5, 0), ("TOTAL", "N", 10, 2), ("NR_DISP", "C", 16, 0), ("NR_CERE", "N", 10, 0),
    ("DATACERE", "D", 8, 0), ("DATADISP", "D", 8, 0), ("STATUT", "C", 10, 0), ("CUMODIF", "C", 1, 0),
    ("MOTIVR", "C", 80, 0), ("STCIV", "C", 2, 0), ("SITSCOL", "C", 2, 0), ("NRCAM", "N", 6, 0),
    ("ASIG", "C", 1, 0), ("COPII14", "N", 6, 0), ("COPII18", "N", 6, 0), ("SITPROF", "C", 24, 0),
]
OAMENI = [("NROM", "N", 10, 0), ("NRCRT", "N", 12, 0), ("TITULAR", "C", 32, 0), ("CNP", "C", 13, 0),
          ("VENIT", "N", 10, 2), ("CALITATE", "C", 12, 0), ("NOTA", "M", 10, 0)]
LOG = [("IDLOG", "N", 10, 0), ("DATAL", "D", 8, 0), ("ORA", "C", 12, 0), ("ACTIUNE", "C", 120, 0),
       ("UTILIZATOR", "C", 16, 0)]

ZERO = "zero"  # a 0 written in both folders


def app(nrcrt, month, name, cnp, statut, **v):
    row = {"NRCRT": nrcrt, "LUNACRT": month, "SUBSEMN": name, "CNP": cnp, "STATUT": statut,
           "LOCALIT": "SAT NOU", "ADRESA": "STR. MARE NR.%d" % nrcrt, "TITE": name, "CNPE": cnp,
           "STCIV": "C", "SITSCOL": "", "SITPROF": "SALARIAT", "DATACERE": "20231102"}
    row.update(v)
    return row


# Zero values are left out (blank); the blank folder keeps them blank.
APPLICATIONS = [
    # supplement for solid fuel only: the household the single disposition used to lose
    app(1, NOV, "ALBU ION", "1800101123456", "APROBAT", LUNADEC=NOV, NR_MEMBRI=3, TVENIT=960, VENITM=320,
        CUAJUT="X", CUANTUM=450, NR_LUNI=5, TOTAL=2250, SUMAL=20, FURNE="ELECTRICA FURNIZARE", CODCLE="CLE1",
        PODE="POD1", NR_DISP="1", NR_CERE=1, DATADISP="20231105", NRCAM=2, COPII14=1),
    app(2, NOV, "BARBU ANA", "2700202123456", "APROBAT", LUNADEC=NOV, NR_MEMBRI=1, TVENIT=1300, VENITM=1300,
        CUAJUT="X", CUANTUM=100, NR_LUNI=5, TOTAL=500, SUMAE=30, SUMAG=ZERO, FURNE="E.ON ENERGIE ROMANIA",
        CODCLE="CLE2", PODE="POD2", NR_DISP="1", NR_CERE=2, DATADISP="20231105", NRCAM=1),
    # supplements without the aid: aid, months and total blank
    app(3, NOV, "COSMA DAN", "1750303123456", "APROBAT", LUNADEC=NOV, NR_MEMBRI=2, TVENIT=3000, VENITM=1500,
        SUMAG=10, TITG="COSMA DAN", CNPG="1750303123456", FURNG="ENGIE ROMANIA", CODCLG="CLG3", PODG="PODG3",
        NR_DISP="1", NR_CERE=3, DATADISP="20231105", NRCAM=3),
    app(4, NOV, "DINU RADU", "1650404123456", "MODIFICAT", LUNADEC=NOV, NR_MEMBRI=2, TVENIT=800, VENITM=400,
        CUAJUT="X", CUANTUM=400, NR_LUNI=4, TOTAL=1600, SUMAT=10, TITT="DINU RADU", CNPT="1650404123456",
        FURNT="TERMO SERV", CODCLT="CLT4", FURNE="ELECTRICA FURNIZARE", CODCLE="CLE4", PODE="POD4",
        NR_DISP="2", NR_CERE=4, DATADISP="20231106", CUMODIF="X", NRCAM=2, COPII18=1),
    # refused: every amount, the months and the month of the decision blank, no dates
    app(5, NOV, "ENE MARIA", "2600505123456", "RESPINS", NR_MEMBRI=1, TVENIT=2500, VENITM=2500,
        MOTIVR="VENIT PESTE LIMITA", NR_DISP="3", NR_CERE=5, DATACERE=None),
    app(6, NOV, "FLOREA IOANA", "2900606123456", "INCETAT", LUNADEC=NOV, NR_MEMBRI=2, TVENIT=900, VENITM=450,
        MOTIVR="DECES", NR_DISP="4", NR_CERE=6, DATADISP="20231107"),
    # not numbered yet, no application date
    app(7, NOV, "GHEORGHE VASILE", "1550707123456", "APROBAT", LUNADEC=NOV, NR_MEMBRI=1, TVENIT=250,
        VENITM=250, CUAJUT="X", CUANTUM=450, NR_LUNI=5, TOTAL=2250, SUMAL=20, SUMAE=30,
        FURNE="ELECTRICA FURNIZARE", CODCLE="CLE7", PODE="POD7", NR_CERE=7, DATACERE=None),
    # no income at all: income and income per member blank
    app(8, NOV, "IONESCU PETRE", "1700808123456", "APROBAT", LUNADEC=NOV, NR_MEMBRI=4, CUAJUT="X", CUANTUM=500,
        NR_LUNI=3, TOTAL=1500, FURNE="E.ON ENERGIE ROMANIA", CODCLE="CLE8", PODE="POD8", NR_DISP="2",
        NR_CERE=8, DATADISP="20231106", COPII14=2, NRCAM=3, L416="X"),
    # deleted by the other program: never listed
    app(9, NOV, "STERS STERGESCU", "1600909123456", "APROBAT", LUNADEC=NOV, NR_MEMBRI=2, VENITM=100,
        CUAJUT="X", CUANTUM=500, NR_LUNI=5, TOTAL=2500, SUMAL=999, FURNE="ELECTRICA FURNIZARE", NR_DISP="1",
        NR_CERE=9, DATADISP="20231105", deleted=True),
    # without an application number: one written as 0 by this program, one left blank
    # after it (a blank that sorts before the 0 would change the order of the lists)
    app(12, NOV, "MUNTEANU GEORGE", "1681212123456", "APROBAT", LUNADEC=NOV, NR_MEMBRI=2, TVENIT=1000,
        VENITM=500, CUAJUT="X", CUANTUM=350, NR_LUNI=5, TOTAL=1750, FURNE="ELECTRICA FURNIZARE",
        CODCLE="CLE12", PODE="POD12", NR_DISP="2", NR_CERE=ZERO, DATADISP="20231106", NRCAM=2),
    app(13, NOV, "ZAHARIA FLORIN", "1691313123456", "APROBAT", LUNADEC=NOV, NR_MEMBRI=1, TVENIT=600,
        VENITM=600, CUAJUT="X", CUANTUM=300, NR_LUNI=5, TOTAL=1500, FURNE="ELECTRICA FURNIZARE",
        CODCLE="CLE13", PODE="POD13", NR_DISP="2", DATADISP="20231106", NRCAM=1),
    # the month before
    app(10, OCT, "ALBU ION", "1800101123456", "APROBAT", LUNADEC=OCT, NR_MEMBRI=3, TVENIT=960, VENITM=320,
        CUAJUT="X", CUANTUM=450, NR_LUNI=5, TOTAL=2250, SUMAL=20, FURNE="ELECTRICA FURNIZARE", CODCLE="CLE1",
        PODE="POD1", NR_DISP="7", NR_CERE=1, DATACERE="20231002", DATADISP="20231005"),
    app(11, OCT, "POPA ELENA", "2750111123456", "APROBAT", LUNADEC=OCT, NR_MEMBRI=2, TVENIT=2400, VENITM=1200,
        SUMAE=30, FURNE="ELECTRICA FURNIZARE", CODCLE="CLE11", PODE="POD11", NR_DISP="7", NR_CERE=2,
        DATACERE="20231002", DATADISP="20231005"),
]


def member(nrom, nrcrt, name, cnp, calitate, venit=None, nota=None, deleted=False):
    return {"NROM": nrom, "NRCRT": nrcrt, "TITULAR": name, "CNP": cnp, "VENIT": venit, "CALITATE": calitate,
            "NOTA": nota, "deleted": deleted}


MEMBERS = [
    member(1, 1, "ALBU ION", "1800101123456", "beneficiar", 960, "titular, pensionar"),
    member(2, 1, "ALBU MARIA", "2820202123456", "partener"),
    member(3, 1, "ALBU ANDREI", "5150303123456", "copil", nota="elev, clasa a II-a"),
    member(4, 2, "BARBU ANA", "2700202123456", "beneficiar", 1300),
    member(5, 3, "COSMA DAN", "1750303123456", "beneficiar", 3000),
    member(6, 3, "COSMA IOANA", "2770404123456", "partener"),
    member(7, 4, "DINU RADU", "1650404123456", "beneficiar", 800),
    member(8, 4, "DINU ELENA", "6080505123456", "adult"),
    member(9, 5, "ENE MARIA", "2600505123456", "beneficiar", 2500),
    member(10, 6, "FLOREA IOANA", "2900606123456", "beneficiar", 900),
    member(11, 6, "FLOREA DAN", "1880707123456", "partener"),
    member(12, 7, "GHEORGHE VASILE", "1550707123456", "beneficiar", 250),
    member(13, 8, "IONESCU PETRE", "1700808123456", "beneficiar", nota="fara venituri"),
    member(14, 8, "IONESCU ANA", "2720909123456", "partener"),
    member(15, 8, "IONESCU MIHAI", "5120101123456", "copil"),
    member(16, 8, "IONESCU RADU", "5140202123456", "copil"),
    member(17, 1, "ALBU STERS", "1990101123456", "adult", 50, "sters", deleted=True),
    member(18, 10, "ALBU ION", "1800101123456", "beneficiar", 960),
    member(19, 10, "ALBU MARIA", "2820202123456", "partener"),
    member(20, 11, "POPA ELENA", "2750111123456", "beneficiar", 1200),
    member(21, 11, "POPA VASILE", "1730111123456", "partener", 1200),
    member(22, 12, "MUNTEANU GEORGE", "1681212123456", "beneficiar", 1000),
    member(23, 12, "MUNTEANU ANA", "2701212123456", "partener"),
    member(24, 13, "ZAHARIA FLORIN", "1691313123456", "beneficiar", 600),
]

ENTRIES = [
    {"IDLOG": 1, "DATAL": "20231102", "ORA": "09:15:00", "ACTIUNE": "Adaugare cerere ALBU ION", "UTILIZATOR": "PC1 - ana"},
    {"IDLOG": 2, "DATAL": None, "ORA": "", "ACTIUNE": "Import", "UTILIZATOR": "PC1 - ana"},
    {"IDLOG": 3, "DATAL": "20231103", "ORA": "10:00:00", "ACTIUNE": "Sters", "UTILIZATOR": "PC2", "deleted": True},
]


def field_bytes(kind, width, decimals, value, zeros):
    if kind == "C":
        return (value or "").encode("cp1250")[:width].ljust(width, b" ")
    if kind == "D":
        return (value or "").encode("ascii").ljust(8, b" ")
    if kind == "N":
        if value is None:
            if not zeros:
                return b" " * width
            value = 0
        if value == ZERO:
            value = 0
        text = ("%.*f" % (decimals, value)) if decimals else str(int(value))
        assert len(text) <= width, (value, width)
        return text.rjust(width).encode("ascii")
    if kind == "M":
        return (b"%10d" % value) if value else b" " * width
    raise ValueError(kind)


def write_dbf(path, fields, rows, version, codepage, zeros, memo=None):
    header_len = 32 + 32 * len(fields) + 1
    record_len = 1 + sum(f[2] for f in fields)
    out = bytearray()
    out += struct.pack("<BBBBIHH", version, 123, 11, 30, len(rows), header_len, record_len)
    out += bytes(17) + bytes([codepage]) + bytes(2)
    for name, kind, width, decimals in fields:
        out += name.encode("ascii").ljust(11, b"\0") + kind.encode("ascii") + bytes(4)
        out += bytes([width, decimals]) + bytes(14)
    out += b"\r"
    blocks = []  # memo texts, block 1 onwards
    for row in rows:
        out += b"*" if row.get("deleted") else b" "
        for name, kind, width, decimals in fields:
            value = row.get(name)
            if kind == "M" and value:
                blocks.append(value)
                value = len(blocks)  # one 512-byte block each (the texts are short)
            out += field_bytes(kind, width, decimals, value, zeros)
    out += b"\x1a"
    with open(path, "wb") as f:
        f.write(out)
    if memo:
        # dBase IV memo file: next free block, block size at 20; each memo FF FF 08 00,
        # its length with this 8-byte head, then the text.
        head = struct.pack("<I", len(blocks) + 1) + bytes(4) + b"OAMENI\0\0" + bytes(4)
        head += struct.pack("<H", 512)
        data = bytearray(head.ljust(512, b"\0"))
        for text in blocks:
            t = text.encode("cp1250")
            data += (b"\xff\xff\x08\x00" + struct.pack("<I", len(t) + 8) + t).ljust(512, b"\0")
        with open(memo, "wb") as f:
            f.write(data)


def write_folder(folder, zeros):
    os.makedirs(folder, exist_ok=True)
    write_dbf(os.path.join(folder, "CERERI.DBF"), CERERI, APPLICATIONS, 0x03, 0x00, zeros)
    write_dbf(os.path.join(folder, "OAMENI.DBF"), OAMENI, MEMBERS, 0x8B, 0xC8, zeros,
              memo=os.path.join(folder, "OAMENI.DBT"))
    write_dbf(os.path.join(folder, "LOG.DBF"), LOG, ENTRIES, 0x03, 0xC8, zeros)


if __name__ == "__main__":
    base = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    write_folder(os.path.join(base, "blank"), zeros=False)
    write_folder(os.path.join(base, "zero"), zeros=True)
