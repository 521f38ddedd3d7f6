"""The logging server as a UNO component inside a real headless Calc: created by its service name
from Python and from the extension's Basic library, its properties and errors as Python sees
them, and whole logging runs into a Calc sheet read back through UNO."""

import time
import unittest

from calc_office import CalcOffice

import unohelper  # noqa: E402  (calc_office sets the types up first)
from com.sun.star.frame import XStatusListener  # noqa: E402
from com.sun.star.util import URL  # noqa: E402
from com.zarnith.cellfeed import AutomationError  # noqa: E402

USB_COUNTER = "USB0::0x1A5B::0x1004::AB12345678::INSTR"
TRIGGERED_COUNTER = "USB0::0x1A5B::0x1004::TRIG000001::INSTR"
OFFICE = None


def setUpModule():
    global OFFICE
    OFFICE = CalcOffice()


def tearDownModule():
    OFFICE.close()


def wait_for(condition, timeout_s=60, step_s=0.05):
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(step_s)
    return condition()


class ToolbarWatcher(unohelper.Base, XStatusListener):
    """The state the protocol handler reports for one button of the add-in's toolbar."""

    def __init__(self):
        self.enabled = None
        self.visible = None

    def statusChanged(self, event):
        self.enabled = event.IsEnabled
        state = event.State
        if hasattr(state, "bVisible"):
            self.visible = state.bVisible

    def disposing(self, source):
        pass


def watch_toolbar(doc):
    frame = doc.getCurrentController().getFrame()
    watchers = []
    for n in range(1, 10):
        url = URL()
        url.Complete = "vnd.zarnith.tallyway:%d" % n
        url.Protocol = "vnd.zarnith.tallyway:"
        url.Path = str(n)
        dispatch = frame.queryDispatch(url, "", 0)
        watcher = ToolbarWatcher()
        dispatch.addStatusListener(watcher, url)
        watchers.append(watcher)
    return watchers


class Component(unittest.TestCase):
    def setUp(self):
        self.app = OFFICE.service("Cellfeed.Application")

    def test_created_by_its_service_name(self):
        self.assertEqual(self.app.getImplementationName(), "com.zarnith.cellfeed.Application")
        self.assertTrue(self.app.supportsService("Cellfeed.Application"))

    def test_created_from_a_basic_macro(self):
        made = OFFICE.basic("CreateServer")
        self.assertEqual(made.getImplementationName(), "com.zarnith.cellfeed.Application")
        made.m_wkSesn = 7
        self.assertEqual(made.m_wkSesn, 7)

    def test_properties_give_back_what_was_written(self):
        cases = [("m_wkSesn", -2147483648), ("m_DevCount", 32767), ("fList", 12345),
                 ("dfltRM", 2147483647), ("stat", -1073807343), ("m_IDNbuff", "ZARNITH,ZC4100,1,2\n"),
                 ("m_IDNAddr", USB_COUNTER), ("m_IDNSesn", 3), ("sesn", 4), ("retcount", 200),
                 ("USBRM", 1.5), ("GPIBRM", -0.25), ("TCPIPRM", 1e300)]
        for name, value in cases:
            with self.subTest(name):
                setattr(self.app, name, value)
                self.assertEqual(getattr(self.app, name), value)

    def test_variant_results_are_empty(self):
        self.assertIsNone(self.app.SetBegin(1))
        self.assertIsNone(self.app.SetWorkbooksName("Book1"))
        self.assertIsNone(self.app.SetNumberOfReading(10))

    def test_errors_reach_python_with_their_numbers(self):
        cases = [
            ("language list not loaded", lambda a: a.GetLanguage(0), 13),
            ("text that is no date", lambda a: a.SetAtTime("not a date"), 13),
            ("interval of 0", lambda a: (a.SetTerimnatingUpon(2),
                                         a.SetStopTime("0", "0", "10", 0)), 11),
            ("16-bit overflow", lambda a: (a.SetTerimnatingUpon(2),
                                           a.SetStopTime("9", "0", "0", 1)), 6),
            ("row outside the device table", lambda a: a.GetIDN(300), 9),
            ("empty device table row", lambda a: a.GetIDN(0), 13),
        ]
        for what, call, number in cases:
            with self.subTest(what):
                with self.assertRaises(AutomationError) as caught:
                    call(self.app)
                self.assertEqual(caught.exception.Number, number)
                self.assertTrue(caught.exception.Description)

    def test_a_failed_office_call_is_error_1004(self):
        doc = OFFICE.new_calc_document()
        try:
            self.app.SetApp = doc
            with self.assertRaises(AutomationError) as caught:
                self.app.SetSheet(OFFICE.service("com.sun.star.frame.Desktop"))
            self.assertEqual(caught.exception.Number, 1004)
        finally:
            doc.close(True)


class RunFixture(unittest.TestCase):
    """A new Calc document handed to a new server object, with the toolbar watched."""

    def setUp(self):
        self.doc = OFFICE.new_calc_document()
        self.sheet = self.doc.Sheets.getByIndex(0)
        self.app = OFFICE.service("Cellfeed.Application")
        self.toolbar = watch_toolbar(self.doc)
        self.app.SetApp = self.doc

    def tearDown(self):
        try:
            self.app.StopTimer()
        except Exception:
            pass
        self.app.RMClose()
        self.doc.close(True)

    def connect_counter(self, address=USB_COUNTER):
        self.app.FindDevice()
        found = []
        for i in range(self.app.m_DevCount):
            self.app.GetIDN(i)
            found.append(self.app.m_IDNAddr)
            if self.app.m_IDNAddr == address:
                self.app.m_wkSesn = self.app.m_IDNSesn
                return
        self.fail("%s not among %s" % (address, found))

    def cell(self, name):
        return self.sheet.getCellRangeByName(name)

    def states(self):
        return [(w.enabled, w.visible) for w in self.toolbar]


class LoggingRun(RunFixture):
    def test_a_counted_run_fills_the_sheet(self):
        self.assertEqual([w.enabled for w in self.toolbar][6:], [False, False, False],
                         "SetApp disables START, PAUSE and STOP")
        self.connect_counter()
        self.app.SetSheet(self.sheet)
        self.app.SetNumberOfReading(5)
        self.app.SetBegin(1)
        self.app.SetTerimnatingUpon(1)
        self.app.AddChart(0, True)
        self.app.StartTimer(20, 0)
        self.assertTrue(wait_for(lambda: self.cell("F4").getValue() == 5),
                        "five readings counted in F4")
        # Stopped by count: the toolbar is back as before the run, and nothing more arrives.
        self.assertTrue(wait_for(lambda: all(w.visible for w in self.toolbar)))
        time.sleep(0.3)
        self.assertEqual(self.cell("B7").getType().value, "EMPTY")
        for row in range(2, 7):
            stamp = self.cell("A%d" % row).getValue()
            reading = self.cell("B%d" % row).getValue()
            self.assertGreater(stamp, 46000, "a date-time after 2025")
            self.assertAlmostEqual(reading, 10e6, delta=1e3)
        self.assertEqual([w.enabled for w in self.toolbar][6:], [False, False, False])

    def test_a_run_started_by_the_counters_arming_edge(self):
        self.connect_counter(TRIGGERED_COUNTER)
        self.app.SetSheet(self.sheet)
        self.app.SetNumberOfReading(3)
        self.app.SetBegin(3)
        self.app.SetTerimnatingUpon(1)
        self.app.AddChart(0, True)
        self.app.StartTimer(50, 0)
        self.assertEqual(self.cell("B2").getType().value, "EMPTY", "nothing before the edge")
        self.assertTrue(wait_for(lambda: self.cell("F4").getValue() == 3), OFFICE.messages())
        self.assertTrue(wait_for(lambda: all(w.visible for w in self.toolbar)))
        for row in range(2, 5):
            self.assertAlmostEqual(self.cell("B%d" % row).getValue(), 10e6, delta=1e3)

    def test_the_toolbar_follows_start_pause_resume_and_stop(self):
        self.connect_counter()
        self.app.SetSheet(self.sheet)
        self.app.SetNumberOfReading(100000)
        self.app.SetBegin(1)
        self.app.SetTerimnatingUpon(1)
        self.app.AddChart(0, True)
        self.app.StartTimer(50, 0)
        # START hides the controls that must not be used during a run.
        self.assertEqual([v for _, v in self.states()][1:6], [False] * 5)
        self.assertEqual([e for e, _ in self.states()][6:], [False, True, True])
        self.app.PauseTimer()
        self.assertEqual([e for e, _ in self.states()][6:], [True, False, True])
        paused_at = self.cell("F4").getValue()
        time.sleep(0.3)
        self.assertEqual(self.cell("F4").getValue(), paused_at, "no reading while paused")
        self.app.Stop_Pause()
        self.assertEqual([e for e, _ in self.states()][6:], [False, True, True])
        self.assertTrue(wait_for(lambda: self.cell("F4").getValue() > paused_at))
        self.app.StopTimer()
        self.assertTrue(all(v for _, v in self.states()))
        self.assertEqual([e for e, _ in self.states()][6:], [False, False, False])


if __name__ == "__main__":
    unittest.main()


def add_scroll_bar(doc, sheet, name, x):
    """A form scroll bar on the sheet, as the add-in's workbook carries two."""
    from com.sun.star.awt import Point, Size
    shape = doc.createInstance("com.sun.star.drawing.ControlShape")
    model = doc.createInstance("com.sun.star.form.component.ScrollBar")
    shape.Control = model
    shape.Size = Size(4000, 500)
    shape.Position = Point(x, 15000)
    sheet.DrawPage.add(shape)
    shape.Name = name


class Charts(RunFixture):
    """Both charts embedded in the data sheet (kind 3): the names and formulas the server
    defines, computed by Calc itself, and the two chart objects."""

    def test_both_charts_with_their_names_and_formulas(self):
        self.sheet.Name = "S1"
        for i, name in enumerate(("Scroll Bar 1", "Scroll Bar 2")):
            add_scroll_bar(self.doc, self.sheet, name, 1000 + 5000 * i)
        self.cell("B1").setString("Frequency")
        self.cell("D1").setString("Count")
        self.cell("G8").setValue(10)   # strip chart window
        self.cell("G10").setValue(5)   # histogram bins
        self.connect_counter()
        self.app.SetSheet(self.sheet)
        self.app.SetNumberOfReading(20)
        self.app.SetBegin(1)
        self.app.SetTerimnatingUpon(1)
        self.app.AddChart(3, True)

        names = self.sheet.NamedRanges
        for name in ("CtrDataRef", "CtrCount", "CtrPoints", "CtrAccumRef", "CtrBinsRef",
                     "CtrDistrRef", "CtrFirstBin", "CtrMinlimit", "CtrMaxlimit", "CtrBinSize",
                     "CtrTotBins", "CtryAxis", "CtrxAxis", "CtrisStripChart", "CtrxHistoAxis",
                     "CtryHisto1Axis", "CtryHisto2Axis"):
            with self.subTest(name=name):
                self.assertTrue(names.hasByName(name))
        self.assertEqual(names.getByName("CtrCount").getContent(), "$S1.$G$6")
        self.assertIn("OFFSET", names.getByName("CtryAxis").getContent())
        self.assertEqual(self.cell("G11").getFormula(), "=MIN($B$2:$B$21)")
        self.assertEqual(self.cell("G14").getValue(), 5)

        self.app.StartTimer(20, 0)
        self.assertTrue(wait_for(lambda: self.cell("G6").getValue() == 20), OFFICE.messages())
        self.assertTrue(wait_for(lambda: all(w.visible for w in self.toolbar)))
        # Calc computes the histogram from the server's formulas: every reading in some bin.
        counts = [self.cell("D%d" % r).getValue() for r in range(2, 7)]
        self.assertEqual(sum(counts), 20)
        self.assertAlmostEqual(self.cell("E6").getValue(), 1.0)
        self.assertEqual(self.cell("G11").getValue(), min(
            self.cell("B%d" % r).getValue() for r in range(2, 22)))
        charts = self.sheet.Charts
        self.assertEqual(sorted(charts.ElementNames), ["Chart 3", "Chart 4"])
        shapes = {self.sheet.DrawPage.getByIndex(i).Name: self.sheet.DrawPage.getByIndex(i)
                  for i in range(self.sheet.DrawPage.Count)}
        row12 = self.sheet.Rows.getByIndex(11).Position.Y
        column_e = self.sheet.Columns.getByIndex(4).Position.X
        self.assertAlmostEqual(shapes["Chart 4"].Position.Y, row12, delta=2)
        self.assertAlmostEqual(shapes["Chart 4"].Position.X, column_e, delta=2)
        # The scroll bars move the strip chart's window over the readings.
        bar = shapes["Scroll Bar 1"].Control
        self.assertEqual((bar.ScrollValueMin, bar.ScrollValueMax), (1, 20))
