"""Reads an .xlsx file with openpyxl and checks it against a list of expectations.

Usage: read_xlsx.py BOOK.xlsx EXPECTATIONS.tsv
Each expectation line is tab-separated:
  cell    SHEET  A1  KIND  VALUE  FORMAT    (KIND: number, text, bool, formula)
  array   SHEET  A1  REF   FORMULA
  name    SHEET  NAME  REFERS_TO             (SHEET empty for a workbook-level name)
  charts  SHEET  COUNT                       (charts embedded in the worksheet)
  chartsheet  TITLE
Prints every mismatch and exits with 1 when there was one.
"""
import datetime
import sys

import openpyxl
from openpyxl.utils.datetime import to_excel


def main():
    book = openpyxl.load_workbook(sys.argv[1])
    errors = []
    with open(sys.argv[2], encoding="utf-8") as f:
        lines = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    for fields in lines:
        kind = fields[0]
        if kind == "cell":
            _, sheet, addr, vkind, value, fmt = fields
            cell = book[sheet][addr]
            got = cell.value
            if vkind == "number":
                if isinstance(got, (datetime.datetime, datetime.date, datetime.time)):
                    got = to_excel(got)
                ok = isinstance(got, (int, float)) and not isinstance(got, bool) and \
                    abs(float(got) - float(value)) <= 1e-9 * max(1.0, abs(float(value)))
            elif vkind == "bool":
                ok = got is (value == "1")
            else:
                ok = got == value
            if not ok:
                errors.append(f"{sheet}!{addr}: value {got!r}, expected {vkind} {value!r}")
            if cell.number_format != fmt:
                errors.append(f"{sheet}!{addr}: format {cell.number_format!r}, expected {fmt!r}")
        elif kind == "array":
            _, sheet, addr, ref, formula = fields
            ws = book[sheet]
            attrs = ws.formula_attributes.get(addr, {})
            if attrs.get("t") != "array" or attrs.get("ref") != ref:
                errors.append(f"{sheet}!{addr}: array attributes {attrs!r}, expected ref {ref}")
            if ws[addr].value != formula:
                errors.append(f"{sheet}!{addr}: array formula {ws[addr].value!r}, "
                              f"expected {formula!r}")
        elif kind == "name":
            _, sheet, name, refers = fields
            local = book.sheetnames.index(sheet) if sheet else None
            found = [d for d in book.defined_names.definedName
                     if d.name == name and d.localSheetId == local]
            if not found:
                errors.append(f"name {sheet}!{name} missing")
            else:
                # A formula too long for one name is stored over helper names NAME_1, NAME_2..;
                # put their formulas back in place before comparing.
                text = found[0].attr_text
                helpers = {d.name: d.attr_text for d in book.defined_names.definedName
                           if d.name.startswith(name + "_") and d.localSheetId == local}
                prefix = f"{sheet}!" if sheet else ""
                for _ in range(8):
                    for helper, helper_text in helpers.items():
                        text = text.replace(prefix + helper, helper_text)
                if "=" + text != refers:
                    errors.append(f"name {sheet}!{name}: ={text}, expected {refers}")
        elif kind == "charts":
            _, sheet, count = fields
            got = len(book[sheet]._charts)
            if got != int(count):
                errors.append(f"{sheet}: {got} embedded charts, expected {count}")
        elif kind == "chartsheet":
            titles = [c.title for c in book.chartsheets]
            if fields[1] not in titles:
                errors.append(f"chart sheet {fields[1]} missing (have {titles})")
        else:
            errors.append(f"unknown expectation {kind}")
    for e in errors:
        print(e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
