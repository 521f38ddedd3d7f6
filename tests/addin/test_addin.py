"""Load and Unhook against a real headless LibreOffice on a private profile.

The programs reach the test's office the way they reach a user's: they start soffice on the same
profile, which hands their connection request to the office already running there. Message
boxes are read from the file ZC4100_MESSAGE_LOG names."""

import os
import subprocess
import sys
import tempfile
import unittest

import office

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "logserver", "extension"))
import addin_workbook  # noqa: E402  (the add-in's logging workbook)

BIN = os.environ.get("ZC_BIN_DIR", os.path.join(os.path.dirname(__file__), "../../build/default/bin"))
TITLE = "Start ZC4100 Toolbar"
WRONG_FILE = TITLE + "\tcritical\tOpen File Use *.dot *.xla"
RUN_TIMEOUT_S = 300


def run(program, args, profile=None, program_dir=None):
    """Runs Load or Unhook; returns (exit code, message box lines)."""
    with tempfile.TemporaryDirectory(prefix="zc-addin-msg-") as tmp:
        log = os.path.join(tmp, "messages")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", ZC4100_MESSAGE_LOG=log,
                   ZC4100_OFFICE_HEADLESS="1")
        if profile:
            env["ZC4100_OFFICE_PROFILE"] = office.profile_url(profile)
        if program_dir:
            env["ZC4100_OFFICE_PROGRAM_DIR"] = program_dir
        proc = subprocess.run([os.path.join(BIN, program)] + args, env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              timeout=RUN_TIMEOUT_S)
        if proc.returncode != 0:
            sys.stderr.write(proc.stderr.decode(errors="replace"))
        lines = []
        if os.path.exists(log):
            with open(log, encoding="utf-8") as f:
                lines = f.read().splitlines()
        return proc.returncode, lines


class WithoutOffice(unittest.TestCase):
    def test_not_an_addin_file(self):
        # The patterns are case-sensitive and take the command line as it is: a quoted path,
        # an upper-case suffix or a longer one is no add-in file. No office is ever started.
        for args in ([], ["x.XLA"], ["/tmp/a.xls"], ['"/tmp/a.xla"'], ["/tmp/a.dotx"],
                     ["/tmp/a.xla.bak"], ["/tmp/A.OTS"], ["/tmp/my", "add-in.Ott"]):
            with self.subTest(args=args):
                code, lines = run("Load", args, program_dir="/nonexistent")
                self.assertEqual(code, 2)
                self.assertEqual(lines, [WRONG_FILE])

    def test_office_cannot_start(self):
        with tempfile.TemporaryDirectory(prefix="zc-addin-") as profile:
            code, lines = run("Load", ["/tmp/ZT4100TALLY.ots"], profile, "/nonexistent")
            self.assertEqual(code, 1)
            self.assertEqual(len(lines), 1)
            self.assertTrue(lines[0].startswith(TITLE + "\tcritical\tCouldn't start LibreOffice."),
                            lines)
            code, lines = run("Unhook", [], profile, "/nonexistent")
            self.assertEqual(code, 1)
            self.assertEqual(len(lines), 1)
            self.assertIn("\tCouldn't start LibreOffice.", lines[0])


class OwnOffice(unittest.TestCase):
    """No office runs on the profile: the programs start one."""

    def test_load_leaves_the_office_it_started_open(self):
        profile = office.new_profile()
        files = tempfile.mkdtemp(prefix="zc-addin-files-")
        try:
            ots = os.path.join(files, "ZT4100TALLY.ots")
            office.write_bare_ots(ots)
            office.write_extension(os.path.join(files, "ZT4100TALLY.oxt"))
            code, lines = run("Load", [ots], profile)
            self.assertEqual((code, lines), (0, []))
            # The office is the user's now; this test ends it by its process ids.
            self.assertNotEqual(office.office_processes(profile), [])
        finally:
            office.remove_profile(profile)
            office.shutil.rmtree(files, ignore_errors=True)

    def test_unhook_starts_and_ends_its_own_office(self):
        # Nothing installed and no office running: the office Unhook starts without a window
        # finds nothing to change and is ended again.
        profile = office.new_profile()
        try:
            code, lines = run("Unhook", [], profile)
            self.assertEqual((code, lines), (0, []))
            self.assertEqual(office.office_processes(profile), [])
        finally:
            office.remove_profile(profile)


class WithOffice(unittest.TestCase):
    """One office for the class; the steps build on each other and run in name order."""

    @classmethod
    def setUpClass(cls):
        cls.profile = office.new_profile()
        # A blank in the folder's name: the path reaches the office as one file URL.
        cls.files = tempfile.mkdtemp(prefix="zc-addin files-")
        try:
            cls.office = office.Office(cls.profile)
            cls.ots = office.make_addin_files(cls.office, cls.files)
        except Exception:
            office.remove_profile(cls.profile)
            raise
        cls.ott = cls.ots[:-4] + ".ott"

    @classmethod
    def tearDownClass(cls):
        try:
            cls.office.stop()
        finally:
            office.remove_profile(cls.profile)
            office.shutil.rmtree(cls.files, ignore_errors=True)

    def frames_showing_toolbar(self):
        frames = self.office.desktop.getFrames()
        shown = 0
        for i in range(frames.getCount()):
            lm = frames.getByIndex(i).LayoutManager
            if lm.getElement(office.TOOLBAR) is not None and lm.isElementVisible(office.TOOLBAR):
                shown += 1
        return shown

    def state(self):
        return self.office.user_extensions(), self.frames_showing_toolbar()

    def spreadsheets(self):
        return [d for d in self.office.documents()
                if d.supportsService("com.sun.star.sheet.SpreadsheetDocument")]

    def test_0_no_extension_beside_the_file(self):
        lonely = os.path.join(self.files, "lonely")
        os.mkdir(lonely)
        ots = os.path.join(lonely, "ZT4100TALLY.ots")
        office.shutil.copy(self.ots, ots)
        code, lines = run("Load", [ots], self.profile)
        self.assertEqual(code, 1)
        self.assertEqual(len(lines), 1)
        self.assertTrue(lines[0].startswith(
            TITLE + "\tcritical\tCouldn't install the add-in " + ots[:-4] + ".oxt."), lines)
        self.assertEqual(self.office.user_extensions(), {})
        self.office.close_documents()

    def test_1_load_calc_installs_and_shows(self):
        self.assertEqual(self.office.user_extensions(), {})
        # Split as an unquoted shortcut would hand it over: the words are one path.
        code, lines = run("Load", self.ots.split(" "), self.profile)
        self.assertEqual((code, lines), (0, []))
        self.assertEqual(self.office.user_extensions(), {"ZT4100TALLY.oxt": True})
        docs = self.spreadsheets()
        self.assertEqual(len(docs), 1)
        # An .ots file opens as a new, untitled document made from it.
        self.assertEqual(docs[0].getURL(), "")
        window = docs[0].getCurrentController().getFrame().getContainerWindow()
        self.assertTrue(window.isVisible())
        self.assertEqual(self.frames_showing_toolbar(), 1)

    def test_2_unhook_disables_and_is_harmless_again(self):
        code, lines = run("Unhook", [], self.profile)
        self.assertEqual((code, lines), (0, []))
        self.assertEqual(self.state(), ({"ZT4100TALLY.oxt": False}, 0))
        code, lines = run("Unhook", [], self.profile)
        self.assertEqual((code, lines), (0, []))
        self.assertEqual(self.state(), ({"ZT4100TALLY.oxt": False}, 0))
        # The user's office is left running.
        self.assertIsNone(self.office.proc.poll())

    def test_3_load_then_unhook_leaves_office_as_it_was(self):
        before = self.state()
        self.assertEqual(run("Load", [self.ots], self.profile), (0, []))
        self.assertEqual(self.office.user_extensions(), {"ZT4100TALLY.oxt": True})
        self.assertEqual(run("Unhook", [], self.profile), (0, []))
        self.assertEqual(self.state(), before)

    def test_4_load_writer_shows_toolbar(self):
        code, lines = run("Load", [self.ott], self.profile)
        self.assertEqual((code, lines), (0, []))
        texts = [d for d in self.office.documents()
                 if d.supportsService("com.sun.star.text.TextDocument")]
        self.assertEqual(len(texts), 1)
        self.assertEqual(texts[0].getURL(), "")
        self.assertEqual(self.office.user_extensions(), {"ZT4100TALLY.oxt": True})
        self.assertEqual(self.frames_showing_toolbar(), 1)
        self.assertEqual(run("Unhook", [], self.profile), (0, []))
        self.assertEqual(self.state(), ({"ZT4100TALLY.oxt": False}, 0))

    def test_5_unhook_deletes_custom_toolbar_of_that_name(self):
        # A toolbar the user made under the add-in's name, in other letter case, goes too;
        # one of another name stays.
        supplier = self.office.service("com.sun.star.ui.ModuleUIConfigurationManagerSupplier")
        mgr = supplier.getUIConfigurationManager("com.sun.star.sheet.SpreadsheetDocument")
        made = {"private:resource/toolbar/custom_toolbar_zc1": "zarnith zc4100 TALLYWAY",
                "private:resource/toolbar/custom_toolbar_zc2": "Someone else's"}
        for url, name in made.items():
            settings = mgr.createSettings()
            settings.UIName = name
            mgr.insertSettings(url, settings)
        mgr.store()

        self.assertEqual(run("Unhook", [], self.profile), (0, []))
        self.assertFalse(mgr.hasSettings("private:resource/toolbar/custom_toolbar_zc1"))
        self.assertTrue(mgr.hasSettings("private:resource/toolbar/custom_toolbar_zc2"))

    def test_6_file_that_does_not_open(self):
        missing = os.path.join(self.files, "missing.ots")
        code, lines = run("Load", [missing], self.profile)
        self.assertEqual(code, 1)
        self.assertEqual(len(lines), 1)
        self.assertTrue(lines[0].startswith(TITLE + "\tcritical\tCouldn't open " + missing + "."),
                        lines)
        self.assertIsNone(self.office.proc.poll())


@unittest.skipUnless(os.environ.get("ZC_ADDIN_OXT"), "the Tallyway extension was not built")
class RealAddIn(unittest.TestCase):
    """The add-in as shipped: the built ZT4100TALLY.oxt and the logging workbook made from it."""

    def test_load_then_unhook_with_the_shipped_addin(self):
        profile = office.new_profile()
        files = tempfile.mkdtemp(prefix="zc-addin-real-")
        try:
            own = office.Office(profile)
            try:
                ots = os.path.join(files, "ZT4100TALLY.ots")
                doc = own.desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0,
                                                       office.props(Hidden=True))
                try:
                    addin_workbook.build(doc)
                    doc.storeToURL(office.uno.systemPathToFileUrl(ots),
                                   office.props(FilterName="calc8_template"))
                finally:
                    doc.close(True)
                office.shutil.copy(os.environ["ZC_ADDIN_OXT"], files)
                before = own.user_extensions()
                self.assertEqual(before, {})

                self.assertEqual(run("Load", [ots], profile), (0, []))
                self.assertEqual(own.user_extensions(), {"ZT4100TALLY.oxt": True})
                sheets = [d for d in own.documents()
                          if d.supportsService("com.sun.star.sheet.SpreadsheetDocument")]
                self.assertEqual(len(sheets), 1)
                self.assertTrue(sheets[0].Sheets.hasByName(addin_workbook.SHEET_NAME))
                layout = sheets[0].getCurrentController().getFrame().LayoutManager
                self.assertTrue(layout.isElementVisible(office.TOOLBAR))

                self.assertEqual(run("Unhook", [], profile), (0, []))
                # Taken out, not deleted: the same as the stand-in add-in leaves it.
                self.assertEqual(own.user_extensions(), {"ZT4100TALLY.oxt": False})
                self.assertFalse(layout.isElementVisible(office.TOOLBAR))
                self.assertIsNone(own.proc.poll())
            finally:
                own.stop()
        finally:
            office.remove_profile(profile)
            office.shutil.rmtree(files, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
