"""Calc with the Tallyway add-in against a simulated counter, as a user tries it: a private
office profile with the extension installed, the logging workbook open, a simulated USB counter
for the office's VISA library. The toolbar's Connect and START drive it; with --run the script
drives a run of strip-chart logging itself, and --screenshot FILE takes a picture of it."""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("ZC_BUILD_DIR", os.path.join(ROOT, "build", "default"))
PROGRAM_DIR = "/usr/lib/libreoffice/program"
OXT = os.path.join(BUILD, "share", "zc4100", "ZT4100TALLY.oxt")
RDB = os.path.join(BUILD, "logserver", "office", "cellfeed.rdb")
os.environ["UNO_TYPES"] = " ".join("file://" + p for p in (
    os.path.join(PROGRAM_DIR, "types.rdb"), os.path.join(PROGRAM_DIR, "types", "offapi.rdb"), RDB))
sys.path.insert(0, os.path.join(ROOT, "logserver", "extension"))

import uno  # noqa: E402
from com.sun.star.connection import NoConnectException  # noqa: E402

import addin_workbook  # noqa: E402
from extension_install import add_extension  # noqa: E402

COUNTER = "USB0::0x1A5B::0x1004::AB12345678::INSTR"


def start_office(workdir, profile, headless):
    pipe = "zc-calc-demo-%d" % os.getpid()
    env = dict(os.environ, ZC4100_VISA_CONF=os.path.join(workdir, "visa.ini"),
               ZC4100_DATA_DIR=os.path.join(workdir, "data"))
    args = [os.path.join(PROGRAM_DIR, "soffice"), "--norestore", "--nologo", "--nodefault",
            "-env:UserInstallation=" + uno.systemPathToFileUrl(profile),
            "--accept=pipe,name=%s;urp;" % pipe]
    if headless:
        args.insert(1, "--headless")
    proc = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext(
        "com.sun.star.bridge.UnoUrlResolver", local)
    for _ in range(900):
        try:
            return proc, resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
        except NoConnectException:
            if proc.poll() is not None:
                sys.exit("calc-demo: the office did not start")
            time.sleep(0.2)
    sys.exit("calc-demo: the office did not answer")


def stop_office(proc, ctx):
    try:
        ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx).terminate()
        proc.wait(timeout=30)
    except Exception:
        pass
    if proc.poll() is None:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()


def write_workbook(ctx):
    """The add-in's workbook beside the extension, ZT4100TALLY.ots, for Load to open."""
    from com.sun.star.beans import PropertyValue
    target = os.path.join(os.path.dirname(OXT), "ZT4100TALLY.ots")
    desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
    hidden = PropertyValue()
    hidden.Name, hidden.Value = "Hidden", True
    doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (hidden,))
    try:
        addin_workbook.build(doc)
        fmt = PropertyValue()
        fmt.Name, fmt.Value = "FilterName", "calc8_template"
        doc.storeToURL(uno.systemPathToFileUrl(target), (fmt,))
    finally:
        doc.close(True)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--run", type=int, metavar="N", help="log N readings with a strip chart")
    parser.add_argument("--interval", type=int, default=250, help="ms between readings")
    parser.add_argument("--screenshot", metavar="FILE", help="picture of the screen after the run")
    args = parser.parse_args()
    if not os.path.exists(OXT):
        sys.exit("calc-demo: %s is missing; build first (cmake --build build/default)" % OXT)
    headless = not os.environ.get("DISPLAY")
    if headless and not args.run:
        sys.exit("calc-demo: no display to show Calc on (DISPLAY is not set); try --run N")

    workdir = tempfile.mkdtemp(prefix="zc-calc-demo-")
    profile = os.path.join(workdir, "profile")
    data = os.path.join(workdir, "data", "Zarnith", "Counter", "ZC4100")
    os.makedirs(data)
    shutil.copy(os.path.join(ROOT, "logserver", "data", "ZT4100_TOOL.ini"), data)
    with open(os.path.join(workdir, "visa.ini"), "w") as f:
        f.write("[%s]\nsimulate = zc4100\nseed = 7\n" % COUNTER)
    proc, ctx = start_office(workdir, profile, headless=True)
    add_extension(ctx, OXT)
    write_workbook(ctx)
    stop_office(proc, ctx)
    # Started again: the extension's types are known from the start.
    proc, ctx = start_office(workdir, profile, headless)
    try:
        desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
        doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, ())
        sheet = addin_workbook.build(doc)
        window = doc.getCurrentController().getFrame().getContainerWindow()
        if hasattr(window, "IsMaximized"):
            window.IsMaximized = True  # room for the sheet, the chart and the toolbar
        print("Calc is open with the Tallyway toolbar; a simulated counter %s is attached." % COUNTER)
        if not args.run:
            print("Use the toolbar: Connect, Set up Instrument, START. Close Calc to end.")
            proc.wait()
            return
        app = ctx.ServiceManager.createInstanceWithContext("Cellfeed.Application", ctx)
        app.SetApp = doc
        app.FindDevice()
        app.GetIDN(0)
        app.m_wkSesn = app.m_IDNSesn
        app.SetSheet(sheet)
        app.SetNumberOfReading(args.run)
        app.SetBegin(1)
        app.SetTerimnatingUpon(1)
        app.AddChart(1, True)
        app.StartTimer(args.interval, 0)
        print("Logging %d readings from %s ..." % (args.run, app.m_IDNAddr.strip()))
        count = sheet.getCellRangeByName("F4")
        deadline = time.monotonic() + args.run * args.interval / 1000.0 + 60
        # The picture is taken while the run goes on, three quarters of the way.
        shot_at = max(1, args.run * 3 // 4) if args.screenshot else None
        while count.getValue() < args.run and time.monotonic() < deadline:
            if shot_at is not None and count.getValue() >= shot_at:
                subprocess.run(["import", "-window", "root", args.screenshot], check=True)
                print("screenshot at reading %d: %s" % (count.getValue(), args.screenshot))
                shot_at = None
            time.sleep(0.1)
        print("%d readings in the sheet" % count.getValue())
    finally:
        if args.run:
            stop_office(proc, ctx)
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
