"""pyvisa's ctypes backend on our libvisa.so talks HiSLIP to zc4100-sim.

Debian's pyvisa-py (0.5.1) and lxi-tools have no HiSLIP client, and no other Debian package
offers one; so the peer that none of us wrote here is pyvisa itself, driving our library through
its ordinary high-level workflow against the simulator's HiSLIP server."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

BIN_DIR = os.environ.get("ZC_BIN_DIR", "")
LIB_DIR = os.environ.get("ZC_LIB_DIR", "")


class HislipSim:
    """zc4100-sim serving HiSLIP on a free loopback port, stopped with SIGTERM."""

    def __init__(self, serial="HS00000042"):
        self.dir = tempfile.mkdtemp()
        port_file = os.path.join(self.dir, "hislip-port")
        self.proc = subprocess.Popen(
            [os.path.join(BIN_DIR, "zc4100-sim"), "--port", "0", "--hislip-port", "0",
             "--hislip-port-file", port_file, "--serial", serial, "--seed", "3"],
            stdout=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        text = ""
        while not text and time.monotonic() < deadline:
            if os.path.exists(port_file):
                with open(port_file) as f:
                    text = f.read().strip()
            if not text:
                time.sleep(0.02)
        self.port = int(text)

    def resource(self, board=0):
        return f"TCPIP{board}::127.0.0.1::hislip0,{self.port}::INSTR"

    def stop(self):
        self.proc.terminate()
        code = self.proc.wait(timeout=10)
        shutil.rmtree(self.dir, ignore_errors=True)
        return code


class PyVisaHislipOnOurLibrary(unittest.TestCase):
    def setUp(self):
        import pyvisa
        self.pyvisa = pyvisa
        self.server = HislipSim()
        os.environ.pop("ZC4100_VISA_CONF", None)
        os.environ["ZC_VISA_SYSFS_ROOT"] = "/nonexistent"
        self.rm = pyvisa.ResourceManager(os.path.join(LIB_DIR, "libvisa.so"))

    def tearDown(self):
        self.rm.close()
        self.assertEqual(self.server.stop(), 0)

    def open(self, name, **kwargs):
        kwargs.setdefault("read_termination", "\n")
        kwargs.setdefault("write_termination", "\n")
        kwargs.setdefault("timeout", 3000)
        return self.rm.open_resource(name, **kwargs)

    def test_queries_pieces_and_attributes(self):
        constants = self.pyvisa.constants
        inst = self.open(self.server.resource())
        self.assertEqual(inst.query("*IDN?"), "Zarnith,ZC4100,HS00000042,1.03")
        inst.write("*IDN?")
        self.assertEqual(inst.read_bytes(8), b"Zarnith,")
        self.assertEqual(inst.read(), "ZC4100,HS00000042,1.03")
        self.assertEqual(inst.resource_name, self.server.resource())
        self.assertEqual(inst.get_visa_attribute(constants.VI_ATTR_TCPIP_HISLIP_VERSION),
                         0x00100000)
        inst.set_visa_attribute(constants.VI_ATTR_TCPIP_HISLIP_MAX_MESSAGE_KB, 1)
        long_reply = inst.query(";".join(["*IDN?"] * 60))
        self.assertEqual(long_reply.count("Zarnith"), 60)
        self.assertEqual(inst.query("SYST:ERR?"), '+0,"No error"')
        inst.close()

    def test_timeout_clear_status_byte_and_trigger(self):
        inst = self.open(self.server.resource(), timeout=200)
        with self.assertRaises(self.pyvisa.errors.VisaIOError) as caught:
            inst.read()  # nothing asked
        self.assertEqual(caught.exception.error_code,
                         self.pyvisa.constants.StatusCode.error_timeout)
        inst.write("*IDN?")
        self.assertEqual(inst.read_stb() & 0x10, 0x10)  # an answer waits
        inst.clear()
        self.assertEqual(inst.read_stb() & 0x10, 0)
        inst.assert_trigger()
        inst.control_ren(self.pyvisa.constants.RENLineOperation.address_gtl)
        self.assertEqual(inst.query("SYST:ERR?"), '+0,"No error"')
        inst.close()

    def test_locks_between_sessions_meet_at_the_server(self):
        # Boards 0 and 1 name the server apart, so only its own lock keeps them apart.
        first = self.open(self.server.resource(0))
        second = self.open(self.server.resource(1), timeout=300)
        first.lock_excl()
        with self.assertRaises(self.pyvisa.errors.VisaIOError) as caught:
            second.lock_excl(timeout=100)
        self.assertEqual(caught.exception.error_code,
                         self.pyvisa.constants.StatusCode.error_resource_locked)
        first.unlock()
        with second.lock_context():
            self.assertTrue(second.query("*IDN?").startswith("Zarnith"))
        self.assertEqual(first.lock(requested_key="bench"), b"bench")
        self.assertEqual(second.lock(requested_key="bench"), b"bench")
        first.unlock()
        second.unlock()
        first.close()
        second.close()


if __name__ == "__main__":
    unittest.main()
