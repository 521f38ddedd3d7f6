"""A headless LibreOffice of the test's own with the Tallyway extension installed: a private
profile and pipe, simulated counters declared for the office's VISA library, the settings file in
a private data folder. Stopped by its process id."""

import os
import shutil
import signal
import subprocess
import tempfile
import time

PROGRAM_DIR = os.environ.get("ZC4100_OFFICE_PROGRAM_DIR", "/usr/lib/libreoffice/program")
OXT = os.environ["ZC_ADDIN_OXT"]
CELLFEED_RDB = os.environ["ZC_CELLFEED_RDB"]
SETTINGS_FILE = os.environ["ZC_SETTINGS_FILE"]

# A client outside the office knows the component's interface from its type library.
os.environ["UNO_TYPES"] = " ".join(
    "file://" + p for p in (os.path.join(PROGRAM_DIR, "types.rdb"),
                            os.path.join(PROGRAM_DIR, "types", "offapi.rdb"),
                            # Basic's errors arrive with a type from here
                            os.path.join(PROGRAM_DIR, "types", "oovbaapi.rdb"), CELLFEED_RDB))

import sys  # noqa: E402

import uno  # noqa: E402  (after UNO_TYPES)
from com.sun.star.connection import NoConnectException  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "logserver", "extension"))
from extension_install import add_extension  # noqa: E402

START_TIMEOUT_S = 180

# The second counter's external arming input sees an edge 400 ms after it is armed.
VISA_CONF = """\
[USB0::0x1A5B::0x1004::AB12345678::INSTR]
simulate = zc4100
seed = 1

[USB0::0x1A5B::0x1004::TRIG000001::INSTR]
simulate = zc4100
seed = 2
trigger_delay_ms = 400
"""


class CalcOffice:
    """The office process with the add-in installed. start() and stop() may be called again."""

    def __init__(self, visa_conf=VISA_CONF, display=None, env=None):
        # With a display the office shows its windows there; otherwise it runs headless.
        self.display = display
        self.extra_env = dict(env or {})
        self.dir = tempfile.mkdtemp(prefix="zc-calc-")
        self.profile = os.path.join(self.dir, "profile")
        self.message_log = os.path.join(self.dir, "messages.log")
        data = os.path.join(self.dir, "data", "Zarnith", "Counter", "ZC4100")
        os.makedirs(data)
        shutil.copy(SETTINGS_FILE, os.path.join(data, "ZT4100_TOOL.ini"))
        self.visa_conf = os.path.join(self.dir, "visa.ini")
        with open(self.visa_conf, "w") as f:
            f.write(visa_conf)
        self.proc = None
        self.ctx = None
        self.proc_started_once = False
        # The component's types become known to an office when it starts, so the extension is
        # added to the profile first and the office then started again.
        self.start()
        add_extension(self.ctx, OXT)
        self.stop()
        self.start()

    def start(self):
        self.pipe = "zc-calc-test-%d-%d" % (os.getpid(), time.monotonic_ns() % 10**9)
        env = dict(os.environ)
        env.update(ZC4100_VISA_CONF=self.visa_conf,
                   ZC4100_DATA_DIR=os.path.join(self.dir, "data"),
                   ZC4100_MESSAGE_LOG=self.message_log)
        env.update(self.extra_env)
        args = [os.path.join(PROGRAM_DIR, "soffice"), "--norestore", "--nologo", "--nodefault",
                "-env:UserInstallation=" + uno.systemPathToFileUrl(self.profile),
                "--accept=pipe,name=%s;urp;" % self.pipe]
        if self.display and self.proc_started_once:
            env["DISPLAY"] = self.display
        else:
            args.insert(1, "--headless")
            env.pop("DISPLAY", None)
        self.proc_started_once = True
        self.proc = subprocess.Popen(
            args,
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.monotonic() + START_TIMEOUT_S
        while True:
            try:
                self.ctx = resolver.resolve(
                    "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe)
                return
            except NoConnectException:
                if time.monotonic() > deadline or self.proc.poll() is not None:
                    self.stop()
                    raise RuntimeError("the test's office did not start")
                time.sleep(0.2)

    def stop(self):
        if self.proc is None:
            return
        try:
            if self.proc.poll() is None:
                try:
                    self.desktop().terminate()
                except Exception:
                    pass
                try:
                    self.proc.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    pass
        finally:
            if self.proc.poll() is None:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
            self.proc = None
            self.ctx = None

    def close(self, kill=False):
        """Stops the office and removes its folder. kill: no polite ending first, for an office
        that may be showing a modal dialog, which would hold up terminate()."""
        if kill and self.proc is not None:
            if self.proc.poll() is None:
                os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
            self.proc = None
            self.ctx = None
        self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)

    def service(self, name):
        return self.ctx.ServiceManager.createInstanceWithContext(name, self.ctx)

    def desktop(self):
        return self.service("com.sun.star.frame.Desktop")

    def new_calc_document(self):
        return self.desktop().loadComponentFromURL("private:factory/scalc", "_blank", 0, ())

    def basic(self, macro, *args):
        """Runs a macro of the extension's Basic library and returns its result."""
        factory = self.ctx.getValueByName(
            "/singletons/com.sun.star.script.provider.theMasterScriptProviderFactory")
        script = factory.createScriptProvider("").getScript(
            "vnd.sun.star.script:Tallyway.Toolbar.%s?language=Basic&location=application" % macro)
        return script.invoke(args, (), ())[0]

    def messages(self):
        """The message boxes shown so far, as (title, text)."""
        try:
            with open(self.message_log, encoding="utf-8") as f:
                return [tuple(line.rstrip("\n").split("\t", 1)) for line in f]
        except FileNotFoundError:
            return []
