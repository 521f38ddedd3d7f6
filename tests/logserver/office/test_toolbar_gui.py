"""The Tallyway toolbar used the way a user uses it: Calc in a real window on the test's own X
server, the toolbar's buttons clicked with the mouse, the add-in's dialogs answered by clicks and
typing, and the outcome read back from the sheet, the toolbar and the settings file."""

import os
import subprocess
import tempfile
import time
import unittest

from calc_office import CalcOffice

import uno  # noqa: E402  (calc_office sets the types up first)

import addin_workbook  # noqa: E402  (its folder is put on the path by calc_office)

TOOLBAR = "private:resource/toolbar/addon_com.zarnith.tallyway.toolbar"
BAR_NAME = "Zarnith ZC4100 Tallyway"
FIRST_COUNTER = "USB0::0x1A5B::0x1004::AB12345678::INSTR"
SECOND_COUNTER = "USB0::0x1A5B::0x1004::CD87654321::INSTR"
VISA_CONF = """\
[%s]
simulate = zc4100
seed = 1

[%s]
simulate = zc4100
seed = 2
""" % (FIRST_COUNTER, SECOND_COUNTER)
BUTTONS = ["About Zarnith ZC4100 Tallyway", "Connect to Device", "File Access",
           "Set up Instrument", "Get Single Reading", "Logging Charts", "START", "PAUSE", "STOP"]


def constant(name):
    return uno.getConstantByName("com.sun.star.accessibility." + name)


ENABLED = constant("AccessibleStateType.ENABLED")
SHOWING = constant("AccessibleStateType.SHOWING")
PUSH_BUTTON = constant("AccessibleRole.PUSH_BUTTON")
TEXT = constant("AccessibleRole.TEXT")
COMBO_BOX = constant("AccessibleRole.COMBO_BOX")
CHECK_BOX = constant("AccessibleRole.CHECK_BOX")
LABEL = constant("AccessibleRole.LABEL")
STATIC = constant("AccessibleRole.STATIC")  # a message box's text


def wait_for(condition, timeout_s=60, step_s=0.1):
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(step_s)
    return condition()


def descendants(context, depth=0):
    """The accessible contexts under one, depth first, in the order the controls were made."""
    for i in range(context.getAccessibleChildCount()):
        child = context.getAccessibleChild(i).getAccessibleContext()
        yield child
        if depth < 6:
            yield from descendants(child, depth + 1)


def has_state(context, state):
    states = context.getAccessibleStateSet()
    if hasattr(states, "contains"):
        return states.contains(state)
    return bool(states & (1 << state))


class XServer:
    """A private X server, with the mouse and keyboard driven by xdotool."""

    def __init__(self):
        read, write = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            self.proc.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        self.env = dict(os.environ, DISPLAY=self.display)

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True)

    def click(self, context):
        where = context.getLocationOnScreen()
        size = context.getSize()
        x, y = where.X + size.Width // 2, where.Y + size.Height // 2
        # Moved onto the control and then within it, as a hand does: a toolbar button only
        # takes a press once the pointer has been seen over it.
        self.xdotool("mousemove", str(x - 2), str(y))
        time.sleep(0.3)
        self.xdotool("mousemove", str(x), str(y))
        time.sleep(0.3)
        self.xdotool("mousedown", "1")
        time.sleep(0.15)
        self.xdotool("mouseup", "1")
        time.sleep(0.2)

    def type_into(self, context, text):
        self.click(context)
        time.sleep(0.3)
        self.xdotool("key", "ctrl+a")
        self.xdotool("type", "--delay", "30", text)

    def picture(self, name):
        """A screenshot into $ZC_TEST_SHOTS, when set, to see what went wrong."""
        folder = os.environ.get("ZC_TEST_SHOTS")
        if folder:
            subprocess.run(["import", "-window", "root", os.path.join(folder, name + ".png")],
                           env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        self.proc.kill()
        self.proc.wait()


class ToolbarInCalc(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.screen = XServer()
        cls.launches = os.path.join(tempfile.mkdtemp(prefix="zc-launch-"), "launched")
        # What the office would hand to the desktop's browser is written down instead.
        launcher = os.path.join(os.path.dirname(cls.launches), "launch.sh")
        with open(launcher, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' % cls.launches)
        os.chmod(launcher, 0o755)
        try:
            cls.office = CalcOffice(VISA_CONF, display=cls.screen.display,
                                    env={"DESKTOP_LAUNCH": launcher})
        except Exception:
            cls.screen.close()
            raise
        cls.settings = os.path.join(cls.office.dir, "data", "Zarnith", "Counter", "ZC4100",
                                    "ZT4100_TOOL.ini")
        cls.doc = cls.office.new_calc_document()
        cls.sheet = addin_workbook.build(cls.doc)
        frame = cls.doc.getCurrentController().getFrame()
        frame.getContainerWindow().IsMaximized = True
        cls.layout = frame.LayoutManager
        wait_for(lambda: cls.layout.getElement(TOOLBAR))
        time.sleep(1)
        # A first click into the window gives it the keyboard.
        # A first click into the window gives it the keyboard.
        cls.frame_window = frame.getContainerWindow()
        cls.screen.click(frame.getComponentWindow().getAccessibleContext())

    @classmethod
    def tearDownClass(cls):
        cls.office.close(kill=True)
        cls.screen.close()

    def tearDown(self):
        # A step that failed may leave a dialog open: closed, so the next step starts clean.
        for window in reversed(self.top_windows()):
            name = window.getAccessibleContext().getAccessibleName()
            if name.endswith("LibreOffice Calc") or not has_state(window.getAccessibleContext(),
                                                                  SHOWING):
                continue
            try:
                window.endExecute()
            except Exception:
                pass

    # --- the toolbar and the windows the add-in opens ---

    def buttons(self):
        bar = self.layout.getElement(TOOLBAR).getRealInterface().getAccessibleContext()
        found = {}
        for i in range(bar.getAccessibleChildCount()):
            child = bar.getAccessibleChild(i).getAccessibleContext()
            found[child.getAccessibleName()] = child
        return found

    def press(self, button):
        # With no window manager on this X server, nothing gives the keyboard back to Calc when
        # a dialog closes, and Calc would take the next click only to get it: given back here,
        # as a window manager does.
        self.frame_window.setFocus()
        time.sleep(0.5)
        self.screen.click(self.buttons()[button])

    def enabled(self):
        return {name: has_state(c, ENABLED) for name, c in self.buttons().items()}

    def top_windows(self):
        toolkit = self.office.service("com.sun.star.awt.Toolkit")
        return [toolkit.getTopWindow(i) for i in range(toolkit.getTopWindowCount())]

    def showing(self, title):
        """The top window with this title while it shows, else None."""
        for window in self.top_windows():
            context = window.getAccessibleContext()
            if context.getAccessibleName() == title and has_state(context, SHOWING):
                return window
        return None

    def window(self, title, timeout_s=30):
        """The add-in's dialog or message box with this title, once it shows."""
        window = wait_for(lambda: self.showing(title), timeout_s)
        if window is None:
            self.screen.picture(self.id().rsplit(".", 1)[-1] + "-" + title)
        self.assertIsNotNone(window, "no window titled %r; showing: %r" % (title, [
            w.getAccessibleContext().getAccessibleName() for w in self.top_windows()]))
        # The keyboard to the new window, as a window manager gives it (see press()).
        window.setFocus()
        time.sleep(0.3)  # laid out and painted
        return window.getAccessibleContext()

    def gone(self, title):
        self.assertTrue(wait_for(lambda: self.showing(title) is None, 30),
                        "%r stayed open" % title)

    def controls(self, window, role):
        """The controls of one kind, leaving out the parts of drop-down lists."""
        return [c for c in descendants(window) if c.getAccessibleRole() == role and
                c.getAccessibleParent().getAccessibleContext().getAccessibleRole() != COMBO_BOX]

    def button(self, window, label):
        for c in self.controls(window, PUSH_BUTTON):
            if c.getAccessibleName().replace("~", "") == label:
                return c
        self.fail("no button %r in %r" % (label, window.getAccessibleName()))

    def texts(self, window):
        return [c.getAccessibleName() for c in descendants(window)
                if c.getAccessibleRole() in (LABEL, TEXT, STATIC)]

    def setting(self, key):
        section = None
        with open(self.settings, encoding="utf-8", errors="replace") as f:
            for line in f:
                line = line.rstrip("\r\n")
                if line.startswith("["):
                    section = line.strip("[]")
                elif section == "Information" and line.startswith(key + "="):
                    return line[len(key) + 1:]
        return None

    def launched(self):
        try:
            with open(self.launches, encoding="utf-8") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def answer_message(self, expected_text_start):
        box = self.window(BAR_NAME)
        self.assertTrue(any(t.startswith(expected_text_start) for t in self.texts(box)),
                        self.texts(box))
        self.screen.click(self.button(box, "OK"))
        self.gone(BAR_NAME)

    # --- the session, step by step, in the order a user goes ---

    def test_1_toolbar_shows_its_nine_buttons_all_usable_before_a_run(self):
        self.assertEqual(list(self.buttons()), BUTTONS)
        self.assertTrue(all(self.enabled().values()))

    def test_2_file_access_shows_the_settings_file_and_sets_the_toolbar_up(self):
        self.press("File Access")
        self.answer_message("Settings file: " + self.settings)
        # The first button pressed created the server, and SetApp readied the bar for a run.
        states = self.enabled()
        self.assertEqual([states[b] for b in BUTTONS], [True] * 6 + [False] * 3)

    def test_3_set_up_refuses_a_bad_value_and_saves_good_ones(self):
        self.press("Set up Instrument")
        dialog = self.window("Set up Instrument")
        fields = self.controls(dialog, TEXT)
        self.assertEqual(len(fields), 4)  # interval, readings, start time, stop time
        self.screen.type_into(fields[0], "fast")
        self.screen.type_into(fields[1], "6")
        self.screen.click(self.button(dialog, "OK"))
        self.answer_message("This value is not valid: Interval (ms)")
        dialog = self.window("Set up Instrument")
        fields = self.controls(dialog, TEXT)
        self.assertEqual(fields[1].getText(), "6")  # kept from the refused try
        self.screen.type_into(fields[0], "150")
        self.screen.click(self.button(dialog, "OK"))
        self.gone("Set up Instrument")
        self.assertEqual(self.setting("Interval"), "150")
        self.assertEqual(self.setting("ReadPoints"), "6")
        self.assertEqual(self.setting("Begin"), "1")
        self.assertEqual(self.setting("Terminating"), "1")

    def test_4_connect_lists_the_counters_and_remembers_the_choice(self):
        self.press("Connect to Device")
        dialog = self.window("Connect to Device")
        listed = " ".join(descendant.getAccessibleName() for descendant in descendants(dialog))
        self.assertIn(FIRST_COUNTER, listed)
        self.assertIn(SECOND_COUNTER, listed)
        self.screen.click(self.button(dialog, "OK"))
        self.gone("Connect to Device")
        self.assertIn(self.setting("Device"), (FIRST_COUNTER, SECOND_COUNTER))

    def wait_states(self, wanted, timeout_s=30):
        """Waits until the named buttons are enabled (True) or disabled (False) as wanted."""
        def match():
            states = self.enabled()
            return states if all(states.get(k) == v for k, v in wanted.items()) else None
        found = wait_for(match, timeout_s)
        self.assertTrue(found, "toolbar stayed at %r" % self.enabled())
        return found

    def shown(self):
        return [name for name, c in self.buttons().items() if has_state(c, SHOWING)]

    def test_5_start_logs_the_readings_with_the_run_buttons_in_step(self):
        self.press("START")
        self.wait_states({"START": False, "PAUSE": True, "STOP": True})
        self.assertEqual(self.shown(), [BUTTONS[0]] + BUTTONS[6:])
        count = self.sheet.getCellRangeByName("F4")
        self.assertTrue(wait_for(lambda: count.getValue() >= 6, 60), count.getValue())
        # Over by itself: every button shown, the run buttons wait for the next set-up.
        self.wait_states({"START": False, "PAUSE": False, "STOP": False,
                          "Connect to Device": True})
        self.assertEqual(self.shown(), BUTTONS)
        readings = [self.sheet.getCellByPosition(1, row).getValue() for row in range(1, 7)]
        stamps = [self.sheet.getCellByPosition(0, row).getValue() for row in range(1, 7)]
        self.assertTrue(all(r > 0 for r in readings), readings)
        self.assertTrue(all(s > 40000 for s in stamps), stamps)  # dates after 2009
        self.assertEqual(self.sheet.getCellByPosition(1, 7).getString(), "")

    def test_6_pause_resume_and_stop_a_long_run(self):
        with open(self.settings, encoding="utf-8") as f:
            text = f.read()
        with open(self.settings, "w", encoding="utf-8") as f:
            f.write(text.replace("ReadPoints=6", "ReadPoints=100000"))
        # Set up, as it was: START usable again.
        self.press("Set up Instrument")
        self.screen.click(self.button(self.window("Set up Instrument"), "OK"))
        self.gone("Set up Instrument")
        self.wait_states({"START": True})
        self.press("START")
        count = self.sheet.getCellRangeByName("F4")
        self.assertTrue(wait_for(lambda: count.getValue() >= 3, 60))
        self.press("PAUSE")
        self.wait_states({"START": True, "PAUSE": False, "STOP": True})
        time.sleep(0.5)
        paused_at = count.getValue()
        time.sleep(1)
        self.assertEqual(count.getValue(), paused_at)
        self.press("START")  # goes on
        self.wait_states({"START": False, "PAUSE": True, "STOP": True})
        self.assertTrue(wait_for(lambda: count.getValue() > paused_at, 30))
        self.press("STOP")
        self.wait_states({"START": False, "PAUSE": False, "STOP": False})
        stopped_at = count.getValue()
        time.sleep(1)
        self.assertEqual(count.getValue(), stopped_at)
        self.assertEqual(self.shown(), BUTTONS)

    def test_6b_single_reading_takes_one_reading_into_the_sheet(self):
        stamp = self.sheet.getCellRangeByName("A2")
        before = stamp.getValue()
        self.press("Get Single Reading")
        self.assertTrue(wait_for(lambda: stamp.getValue() > before, 30))
        self.assertGreater(self.sheet.getCellRangeByName("B2").getValue(), 0)
        # One reading and over: the run buttons wait again.
        self.wait_states({"START": False, "PAUSE": False, "STOP": False,
                          "Connect to Device": True})

    def test_7_about_opens_the_help_page_and_switches_the_language(self):
        self.press("About Zarnith ZC4100 Tallyway")
        about = self.window("About Zarnith ZC4100 Tallyway")
        self.screen.click(self.button(about, "Help"))
        opened = wait_for(self.launched, 30)
        self.assertTrue(opened, "the help page was not handed to the desktop")
        page = uno.fileUrlToSystemPath(opened.split()[0]) if opened.startswith("file:") \
            else opened.split()[0]
        with open(page, encoding="utf-8") as f:
            self.assertIn(BAR_NAME, f.read())
        # The language list: the second entry, Traditional Chinese.
        choice = self.controls(about, COMBO_BOX)[0]
        self.screen.click(choice)
        time.sleep(0.5)
        self.screen.xdotool("key", "Down", "Return")
        time.sleep(0.3)
        self.screen.click(self.button(about, "OK"))
        self.gone("About Zarnith ZC4100 Tallyway")
        self.assertEqual(self.setting("AddInLanguage"), "1")
        self.press("File Access")
        self.answer_message("設定檔: ")

    def test_8_a_macro_sets_a_buttons_tooltip_and_state_through_its_command(self):
        # As the add-in's macros reach their command bar: the button's command with arguments.
        helper = self.office.service("com.sun.star.frame.DispatchHelper")
        frame = self.doc.getCurrentController().getFrame()

        def set_control(n, **values):
            args = []
            for name, value in values.items():
                arg = uno.createUnoStruct("com.sun.star.beans.PropertyValue")
                arg.Name, arg.Value = name, value
                args.append(arg)
            helper.executeDispatch(frame, "vnd.zarnith.tallyway:%d" % n, "", 0, tuple(args))

        set_control(3, ToolTipText="Where the settings live")
        self.assertTrue(wait_for(lambda: "Where the settings live" in self.buttons(), 10),
                        list(self.buttons()))
        set_control(3, Enabled=False)
        self.assertFalse(self.enabled()["Where the settings live"])
        set_control(3, ToolTipText="File Access", Enabled=True)
        self.assertTrue(wait_for(lambda: self.enabled().get("File Access"), 10))

    def test_9_in_writer_the_buttons_serve_what_needs_no_sheet(self):
        writer = self.office.desktop().loadComponentFromURL("private:factory/swriter", "_blank",
                                                             0, ())
        calc = (self.layout, self.frame_window)
        try:
            frame = writer.getCurrentController().getFrame()
            frame.getContainerWindow().IsMaximized = True
            type(self).layout = frame.LayoutManager
            type(self).frame_window = frame.getContainerWindow()
            self.assertTrue(wait_for(lambda: self.layout.getElement(TOOLBAR), 30))
            time.sleep(1)
            self.screen.click(frame.getComponentWindow().getAccessibleContext())
            self.press("File Access")
            self.answer_message("設定檔: ")  # the language chosen in Calc holds here too
            self.press("Get Single Reading")
            self.answer_message("記錄需要 Calc 試算表。")
        finally:
            type(self).layout, type(self).frame_window = calc
            writer.close(True)


if __name__ == "__main__":
    unittest.main()
