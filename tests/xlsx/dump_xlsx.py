#!/usr/bin/python3
"""Reads a workbook with openpyxl and prints what the tests compare, as JSON:
{"sheets": [{"name", "cells": {"A1": value or "=formula"}, "merges": [...],
 "conditional": [...], "validations": [...], "dates": {"D11": "2023-11-05"}}],
 "names": {"TotalLista": "Lista!$C$12"}, "print_areas": {...}, "full_calc": bool}
"""
import datetime, json, sys, zipfile
from openpyxl import load_workbook

path = sys.argv[1]
wb = load_workbook(path)
out = {"sheets": [], "names": {}, "print_areas": {}}
for ws in wb.worksheets:
    cells, dates = {}, {}
    for row in ws.iter_rows():
        for c in row:
            if c.value is None:
                continue
            v = c.value
            if isinstance(v, (datetime.datetime, datetime.date)):
                dates[c.coordinate] = v.strftime("%Y-%m-%d")
                v = "date:" + v.strftime("%Y-%m-%d")
            elif not isinstance(v, (int, float, str, bool)):
                v = str(v)
            cells[c.coordinate] = v
    out["sheets"].append({
        "name": ws.title,
        "cells": cells,
        "dates": dates,
        "merges": sorted(str(m) for m in ws.merged_cells.ranges),
        "conditional": sorted(str(r.sqref) for r in ws.conditional_formatting),
        "validations": sorted(str(v.sqref) for v in ws.data_validations.dataValidation),
    })
    if ws.print_area:
        pa = ws.print_area
        out["print_areas"][ws.title] = pa if isinstance(pa, str) else ",".join(pa)
for dn in getattr(wb.defined_names, "definedName", []):
    out["names"][dn.name] = dn.attr_text
    if dn.name == "_xlnm.Print_Area" and dn.localSheetId is not None:
        out["print_areas"][wb.worksheets[int(dn.localSheetId)].title] = dn.attr_text
with zipfile.ZipFile(path) as z:
    wbxml = z.read("xl/workbook.xml").decode("utf-8")
    out["full_calc"] = 'fullCalcOnLoad="1"' in wbxml
    out["parts"] = sorted(z.namelist())
print(json.dumps(out))
