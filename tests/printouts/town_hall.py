"""The town hall the printout checks fill every output from: the town of Targu Ocna,
working month 12.2023, the heating season November 2023 - March 2024, eight households
(one per aid bracket border, a single person at the top bracket, a long address that
wraps, names with every Romanian diacritic) and their members.

    town_hall.build(tool, data_folder)   # tables, settings and rows through focuvia-tool
"""
import subprocess

MONTH = "12.2023"
DEC2023 = 12 + 12 * 2023 - 1
NOV2023 = DEC2023 - 1

SETTINGS = [
    ("SETARI", "JUDET", "BACAU"), ("SETARI", "CODJUD", "4"), ("SETARI", "PRIMARIA", "TÂRGU OCNA"),
    ("SETARI", "TIPLOC", "1"), ("SETARI", "SIRUES", "4319620"), ("SETARI", "UAT", "TÂRGU OCNA"),
    ("SETARI", "PRIMAR", "ŞTEFAN MĂGUREANU"), ("SETARI", "INTOCMIT", "IOANA ŢIBĂNESCU"),
    ("SETARI", "CONTABIL", "ANA ÎNŢELEPTU"), ("SETARI", "DIRECTOR", "DAN POPA"),
    ("SETARI", "VICEPRIMAR", "VASILE ENE"),
    ("DISPCUM", "TRIBUNAL", "Bacău"), ("DISPCUM", "PERIOADA", "noiembrie 2023 - martie 2024"),
    ("DISPCUM", "DATAP", "20.12.2023"),
]

LONG_ADDRESS = ("Str. Doctor Ioan Cantacuzino nr. 127, bl. C4, sc. B, et. 3, ap. 18, "
                "cartier Vâlcele, lângă Şcoala Gimnazială nr. 2")

# nrcrt, month, name, cnp, members, venitm, cuajut, sumal, sumag, sumae, sumat, cuantum,
# luni, statut, furne, furng, furnt, nr_disp, datadisp, address
HOUSEHOLDS = [
    (1, DEC2023, "ALBU ION", "1800101043456", 3, 200, "X", 0, 10, 0, 0, 500, 5, "APROBAT",
     "ELECTRICA FURNIZARE", "ENGIE ROMANIA", "", "12", "2023-11-03", "Str. Mare nr. 1"),
    (2, DEC2023, "BĂRBULESCU ANA-MARIA", "2700202043456", 1, 2053, "X", 0, 0, 30, 0, 50, 4, "APROBAT",
     "ELECTRICA FURNIZARE", "", "", "13", "2023-11-04", LONG_ADDRESS),
    (3, DEC2023, "COSMA ŞERBAN", "1750303043456", 2, 1300, "", 20, 0, 0, 0, 50, 5, "MODIFICAT", "", "", "",
     "14", "2023-11-05", "Str. Trotuşului nr. 3"),
    (4, DEC2023, "DINU ŢUŢUIANU RADU", "1650404043456", 2, 560, "X", 0, 10, 0, 10, 350, 5, "INCETAT",
     "ELECTRICA FURNIZARE", "ENGIE ROMANIA", "TERMO", "15", "2023-11-06", "Str. Vâlcele nr. 4"),
    (5, DEC2023, "ENE MĂRIOARA", "2600505043456", 1, 1290, "X", 0, 0, 0, 0, 50, 3, "APROBAT",
     "ELECTRICA FURNIZARE", "", "", "16", "2023-11-07", "Str. Pieţii nr. 5"),
    (6, NOV2023, "ALBU ION", "1800101043456", 3, 200, "X", 0, 10, 0, 0, 500, 5, "APROBAT",
     "ELECTRICA FURNIZARE", "ENGIE ROMANIA", "", "12", "2023-11-03", "Str. Mare nr. 1"),
    (7, DEC2023, "FLOREA IOANA", "2900606043456", 2, 900, "", 0, 0, 0, 0, 0, 0, "RESPINS", "", "", "",
     "18", "2023-11-09", "Str. Poieni nr. 7"),
    (8, DEC2023, "GHEORGHE ÎNGERAŞ VASILE", "1550707043456", 6, 320, "X", 0, 0, 0, 0, 450, 2, "APROBAT",
     "E.ON ENERGIE ROMANIA", "", "", "17", "2023-11-08", "Str. Gării nr. 8"),
]

# nrcrt, name, cnp, income, role
MEMBERS = [
    (1, "ALBU ION", "1800101043456", 600, "SOLICITANT"), (1, "ALBU ELENA", "2820202043451", 0, "SOTIE"),
    (1, "ALBU ŞTEFANIA", "6100303043452", 0, "COPIL"),
    (2, "BĂRBULESCU ANA-MARIA", "2700202043456", 2053, "SOLICITANT"),
    (5, "ENE MĂRIOARA", "2600505043456", 1290, "SOLICITANT"),
    (8, "GHEORGHE ÎNGERAŞ VASILE", "1550707043456", 1920, "SOLICITANT"),
]

COLUMNS = ("NRCRT, LUNACRT, SUBSEMN, CNP, LOCALIT, ADRESA, NR_MEMBRI, VENITM, TVENIT, CUAJUT, SUMAL, SUMAG, "
           "SUMAE, SUMAT, CUANTUM, NR_LUNI, TOTAL, STATUT, FURNE, FURNG, FURNT, CODCLE, PODE, CODCLG, PODG, "
           "CODCLT, NR_DISP, DATADISP, NR_CERE, DATACERE, CNPE, CNPG, CNPT, TITE, TITG, TITT, COPII14, COPII18, "
           "NRCAM, STCIV, SITPROF")


def run(tool, *args):
    r = subprocess.run([tool] + [str(a) for a in args], capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        raise RuntimeError("%s %s: %s%s" % (tool, " ".join(map(str, args)), r.stdout, r.stderr))
    return r.stdout


def build(tool, data):
    run(tool, "init", data)
    for section, key, value in SETTINGS:
        run(tool, "settings", data, "set", section, key, value)
    marks = ", ".join(["?"] * len(COLUMNS.split(",")))
    for (n, month, name, cnp, members, venitm, cuajut, sumal, sumag, sumae, sumat, cuantum, luni, statut,
         furne, furng, furnt, nrdisp, datadisp, address) in HOUSEHOLDS:
        run(tool, "sql", data, "INSERT INTO Cereri (%s) VALUES (%s)" % (COLUMNS, marks),
            n, month, name, cnp, "TÂRGU OCNA", address, members, venitm, venitm * members, cuajut, sumal, sumag,
            sumae, sumat, cuantum, luni, cuantum * luni, statut, furne, furng, furnt, "CLE%07d" % n,
            "RO004E%09d" % n, "CLG%d" % n, "PODG%d" % n, "CLT%d" % n, nrdisp, datadisp, 100 + n, "2023-11-01",
            cnp, cnp, cnp, name, name, name, 1 if members > 2 else 0, 0, 2, "C", "SALARIAT")
    for i, (n, name, cnp, income, role) in enumerate(MEMBERS, 1):
        run(tool, "sql", data, "INSERT INTO Oameni (NROM, NRCRT, TITULAR, CNP, VENIT, CALITATE) "
            "VALUES (?, ?, ?, ?, ?, ?)", i, n, name, cnp, income, role)
