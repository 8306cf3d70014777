"""Every printed output of the program, made by focuvia-tool from the town hall of
town_hall.py:

    outputs.make(tool, data_folder, out_folder) -> [(label, path), ...]
"""
import glob
import os
import shutil

import town_hall
from town_hall import MONTH, run


def make(tool, data, out):
    os.makedirs(out, exist_ok=True)
    m = ("--month", MONTH)
    run(tool, "statement", data, "--out", os.path.join(out, "Stat.xlsx"), "--period", "decembrie 2023", *m)
    run(tool, "ajpis", data, "--from", "01.11.2023", "--to", "31.12.2023", "--out", os.path.join(out, "ajpis"), *m)
    run(tool, "bacau", data, "--out", os.path.join(out, "bacau"), "--for-month", "12", "--for-year", "2023", *m)
    run(tool, "suppliers", data, "--out", os.path.join(out, "furnizori"), *m)
    run(tool, "eon", data, "--out", os.path.join(out, "eon"), "--supplier", "ENGIE ROMANIA", "--code", "TÂRGU OCNA", "601100", *m)
    run(tool, "treasury", data, "--date", "20.12.2023", "--out", os.path.join(out, "trezorerie"), *m)
    run(tool, "lists", data, "--out", os.path.join(out, "liste"), *m)
    os.makedirs(os.path.join(out, "dispozitii"), exist_ok=True)
    for status in ("APROBAT", "MODIFICAT", "INCETAT", "RESPINS"):
        run(tool, "dispositions", data, "--status", status, "--from", 1, "--to", 99, "--start", "01.11.2023",
            "--out", os.path.join(out, "dispozitii", "Dispozitii_%s.rtf" % status), *m)
    run(tool, "disposition-single", data, "--nr", "12", "--start", "01.11.2023",
        "--out", os.path.join(out, "StabilireU.xlsx"), *m)
    run(tool, "referats", data, "--from", 1, "--to", 999, "--out", os.path.join(out, "Referate.rtf"), *m)
    forms = os.path.join(out, "formulare")
    os.makedirs(forms, exist_ok=True)
    for kind, n in (("full", 1), ("short", 2), ("inquiry", 1)):
        made = run(tool, "form", data, "--nr", n, "--kind", kind, "--date", "20.12.2023").strip()
        shutil.copy(made, os.path.join(forms, os.path.basename(made)))
    files = []
    for p in sorted(glob.glob(os.path.join(out, "**", "*"), recursive=True)):
        if os.path.isfile(p):
            files.append((os.path.relpath(p, out), p))
    return files


if __name__ == "__main__":
    import sys
    tool, work = sys.argv[1], sys.argv[2]
    data = os.path.join(work, "Data")
    town_hall.build(tool, data)
    for label, path in make(tool, data, os.path.join(work, "out")):
        print(label)
