"""A headless LibreOffice of the test's own: a private profile, a private pipe, stopped by its
process id. Also the add-in files the tests hand to Load: small .ots and .ott files and a
stand-in extension with the add-in's identifier and a toolbar."""

import os
import shutil
import signal
import subprocess
import tempfile
import time
import zipfile

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException

PROGRAM_DIR = os.environ.get("ZC4100_OFFICE_PROGRAM_DIR", "/usr/lib/libreoffice/program")
EXTENSION_ID = "com.zarnith.tallyway"
TOOLBAR = "private:resource/toolbar/addon_com.zarnith.tallyway.toolbar"
START_TIMEOUT_S = 180


def props(**kw):
    out = []
    for name, value in kw.items():
        p = PropertyValue()
        p.Name, p.Value = name, value
        out.append(p)
    return tuple(out)


def profile_url(path):
    return uno.systemPathToFileUrl(path)


def office_processes(profile):
    """Process ids whose command line names this profile: what a test must not leave behind."""
    url = profile_url(profile).encode()
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if url in f.read():
                    found.append(int(pid))
        except OSError:
            pass
    return found


def kill_leftovers(profile):
    """Ends the offices on this profile: asked first, so they take their pipes with them."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in office_processes(profile):
            try:
                os.kill(pid, sig)
            except OSError:
                pass
        deadline = time.monotonic() + 20
        while office_processes(profile) and time.monotonic() < deadline:
            time.sleep(0.2)


class Office:
    """soffice --headless on its own profile; connect() gives the remote component context."""

    def __init__(self, profile):
        self.profile = profile
        self.pipe = "zc-addin-test-%d-%d" % (os.getpid(), time.monotonic_ns() % 10**9)
        self.proc = subprocess.Popen(
            [os.path.join(PROGRAM_DIR, "soffice"), "--headless", "--norestore", "--nologo",
             "--nodefault", "-env:UserInstallation=" + profile_url(profile),
             "--accept=pipe,name=%s;urp;" % self.pipe],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        self.ctx = self._connect()

    def _connect(self):
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.monotonic() + START_TIMEOUT_S
        while True:
            try:
                return resolver.resolve(
                    "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe)
            except NoConnectException:
                if time.monotonic() > deadline or self.proc.poll() is not None:
                    self.stop()
                    raise RuntimeError("the test's office did not start")
                time.sleep(0.2)

    def service(self, name):
        return self.ctx.ServiceManager.createInstanceWithContext(name, self.ctx)

    @property
    def desktop(self):
        return self.service("com.sun.star.frame.Desktop")

    def extension_manager(self):
        return self.ctx.getValueByName("/singletons/com.sun.star.deployment.ExtensionManager")

    def user_extensions(self):
        """{file name: enabled} of the profile's own extensions."""
        mgr = self.extension_manager()
        out = {}
        for pkg in mgr.getDeployedExtensions("user", None, None):
            state = pkg.isRegistered(None, None)
            out[pkg.getName()] = bool(state.IsPresent and not state.Value.IsAmbiguous
                                      and state.Value.Value)
        return out

    def documents(self):
        docs = []
        enum = self.desktop.getComponents().createEnumeration()
        while enum.hasMoreElements():
            docs.append(enum.nextElement())
        return docs

    def close_documents(self):
        for doc in self.documents():
            try:
                doc.close(True)
            except Exception:
                pass

    def stop(self):
        try:
            if self.proc.poll() is None:
                try:
                    self.desktop.terminate()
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


MANIFEST = """<?xml version="1.0" encoding="UTF-8"?>
<manifest:manifest xmlns:manifest="http://openoffice.org/2001/manifest">
 <manifest:file-entry manifest:full-path="Addons.xcu"
   manifest:media-type="application/vnd.sun.star.configuration-data"/>
</manifest:manifest>
"""

DESCRIPTION = """<?xml version="1.0" encoding="UTF-8"?>
<description xmlns="http://openoffice.org/extensions/description/2006"
             xmlns:xlink="http://www.w3.org/1999/xlink">
 <identifier value="%s"/>
 <version value="0.0.1"/>
</description>
""" % EXTENSION_ID

# One button is enough to make the toolbar exist; what it runs is not the tests' business.
ADDONS = """<?xml version="1.0" encoding="UTF-8"?>
<oor:component-data xmlns:oor="http://openoffice.org/2001/registry"
    xmlns:xs="http://www.w3.org/2001/XMLSchema" oor:name="Addons" oor:package="org.openoffice.Office">
 <node oor:name="AddonUI">
  <node oor:name="OfficeToolBar">
   <node oor:name="com.zarnith.tallyway.toolbar" oor:op="replace">
    <node oor:name="b1" oor:op="replace">
     <prop oor:name="URL" oor:type="xs:string"><value>.uno:About</value></prop>
     <prop oor:name="Title" oor:type="xs:string"><value>About</value></prop>
     <prop oor:name="Target" oor:type="xs:string"><value>_self</value></prop>
     <prop oor:name="Context" oor:type="xs:string">
      <value>com.sun.star.text.TextDocument,com.sun.star.sheet.SpreadsheetDocument</value></prop>
    </node>
   </node>
  </node>
 </node>
</oor:component-data>
"""


def write_extension(path):
    with zipfile.ZipFile(path, "w") as z:
        z.writestr("META-INF/manifest.xml", MANIFEST)
        z.writestr("description.xml", DESCRIPTION)
        z.writestr("Addons.xcu", ADDONS)


def write_model_file(office, path, factory, filter_name):
    doc = office.desktop.loadComponentFromURL(factory, "_blank", 0, props(Hidden=True))
    try:
        doc.storeToURL(uno.systemPathToFileUrl(path), props(FilterName=filter_name))
    finally:
        doc.close(True)


def make_addin_files(office, folder):
    """ZT4100TALLY.ots, ZT4100TALLY.ott and ZT4100TALLY.oxt beside them; returns the .ots path."""
    ots = os.path.join(folder, "ZT4100TALLY.ots")
    write_model_file(office, ots, "private:factory/scalc", "calc8_template")
    write_model_file(office, os.path.join(folder, "ZT4100TALLY.ott"), "private:factory/swriter",
                     "writer8_template")
    write_extension(os.path.join(folder, "ZT4100TALLY.oxt"))
    return ots


OTS_MIME = "application/vnd.oasis.opendocument.spreadsheet-template"
ODS_MANIFEST = """<?xml version="1.0" encoding="UTF-8"?>
<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"
                   manifest:version="1.2">
 <manifest:file-entry manifest:full-path="/" manifest:media-type="%s"/>
 <manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>
</manifest:manifest>
""" % OTS_MIME
ODS_CONTENT = """<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
    xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" office:version="1.2">
 <office:body><office:spreadsheet><table:table table:name="Sheet1"><table:table-row>
  <table:table-cell/></table:table-row></table:table></office:spreadsheet></office:body>
</office:document-content>
"""


def write_bare_ots(path):
    """An .ots file made without an office, for tests that have none running yet."""
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype"), OTS_MIME)  # stored, first
        z.writestr("META-INF/manifest.xml", ODS_MANIFEST, zipfile.ZIP_DEFLATED)
        z.writestr("content.xml", ODS_CONTENT, zipfile.ZIP_DEFLATED)


def new_profile():
    return tempfile.mkdtemp(prefix="zc-addin-")


def remove_profile(path):
    kill_leftovers(path)
    shutil.rmtree(path, ignore_errors=True)
