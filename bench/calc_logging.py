"""Readings per second into a Calc sheet: the logging server inside the office (the Tallyway
extension's component, interval 0, a simulated counter) beside a bare Python-UNO loop that writes
the same two cells per row (time stamp and reading) into the same office from outside.

usage: /usr/bin/python3 bench/calc_logging.py [BUILD_DIR] [--readings N]"""

import argparse
import os
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build", "default"))
    parser.add_argument("--readings", type=int, default=2000)
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)  # the type library is handed over as a file URL
    os.environ.setdefault("ZC_ADDIN_OXT", os.path.join(args.build, "share", "zc4100",
                                                       "ZT4100TALLY.oxt"))
    os.environ.setdefault("ZC_CELLFEED_RDB", os.path.join(args.build, "logserver", "office",
                                                          "cellfeed.rdb"))
    os.environ.setdefault("ZC_SETTINGS_FILE", os.path.join(ROOT, "logserver", "data",
                                                           "ZT4100_TOOL.ini"))
    sys.path.insert(0, os.path.join(ROOT, "tests", "logserver", "office"))
    from calc_office import CalcOffice

    n = args.readings
    office = CalcOffice()
    try:
        # The component: StartTimer at interval 0, stopping by itself after n readings.
        doc = office.new_calc_document()
        sheet = doc.Sheets.getByIndex(0)
        app = office.service("Cellfeed.Application")
        app.SetApp = doc
        app.FindDevice()
        app.GetIDN(0)
        app.m_wkSesn = app.m_IDNSesn
        app.SetSheet(sheet)
        app.SetNumberOfReading(n)
        app.SetBegin(1)
        app.SetTerimnatingUpon(1)
        app.AddChart(0, True)
        count = sheet.getCellRangeByName("F4")
        start = time.perf_counter()
        app.StartTimer(0, 0)
        while count.getValue() < n:
            time.sleep(0.005)
        component_s = time.perf_counter() - start
        app.RMClose()
        doc.close(True)

        # The bare loop: the same two cells per row, no instrument.
        doc = office.new_calc_document()
        sheet = doc.Sheets.getByIndex(0)
        start = time.perf_counter()
        for row in range(1, n + 1):
            sheet.getCellByPosition(0, row).setValue(46000.0 + row / 86400.0)
            sheet.getCellByPosition(1, row).setValue(10e6 + row * 1e-3)
        loop_s = time.perf_counter() - start
        doc.close(True)
    finally:
        office.close()

    component_rate = n / component_s
    loop_rate = n / loop_s
    print("readings: %d" % n)
    print("component in the office, interval 0: %8.0f readings/s (%.3f s)"
          % (component_rate, component_s))
    print("bare Python-UNO loop, two cells/row: %8.0f rows/s     (%.3f s)" % (loop_rate, loop_s))
    print("ratio component / loop: %.1f" % (component_rate / loop_rate))


if __name__ == "__main__":
    main()
