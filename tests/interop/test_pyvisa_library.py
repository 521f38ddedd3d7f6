"""pyvisa's own ctypes backend runs its ordinary workflow on our libvisa.so.

Simulated counters stand on USB and GPIB (the library's simulated backend) and on TCP/IP (the
simulator's server on a loopback socket, declared in the configuration file)."""

import os
import tempfile
import unittest

from test_interop import SimServer

LIB_DIR = os.environ.get("ZC_LIB_DIR", "")
USB = "USB0::0x1A5B::0x1004::AB12345678::INSTR"
USB_PYVISA = "USB0::0x1A5B::0x1004::AB12345678::0::INSTR"  # how pyvisa spells it
USB_DECIMAL = "USB0::6747::4100::AB12345678::INSTR"
GPIB = "GPIB0::22::INSTR"
GPIB_PYVISA = "GPIB0::22::0::INSTR"


class PyVisaOnOurLibrary(unittest.TestCase):
    def setUp(self):
        import pyvisa
        self.pyvisa = pyvisa
        self.server = SimServer(serial="TC00000005")
        self.tcpip = f"TCPIP0::127.0.0.1::{self.server.port}::SOCKET"
        self.dir = tempfile.TemporaryDirectory()
        conf = os.path.join(self.dir.name, "visa.ini")
        with open(conf, "w") as f:
            f.write(f"[{USB}]\nsimulate = zc4100\n"
                    f"[{GPIB}]\nsimulate = zc4100\nserial = GP00000022\n"
                    f"[{self.tcpip}]\n")
        os.environ["ZC4100_VISA_CONF"] = conf
        os.environ["ZC_VISA_SYSFS_ROOT"] = "/nonexistent"  # the machine's own devices stay out
        self.rm = pyvisa.ResourceManager(os.path.join(LIB_DIR, "libvisa.so"))

    def tearDown(self):
        self.rm.close()
        self.assertEqual(self.server.stop(), 0)
        self.dir.cleanup()

    def open(self, name, **kwargs):
        kwargs.setdefault("read_termination", "\n")
        kwargs.setdefault("write_termination", "\n")
        kwargs.setdefault("timeout", 3000)
        return self.rm.open_resource(name, **kwargs)

    def test_lists_with_expressions(self):
        cases = {
            "?*::INSTR": (USB, GPIB),
            "?*": (USB, GPIB, self.tcpip),
            "USB?*INSTR": (USB,),
            "GPIB?*": (GPIB,),
            "TCPIP?*SOCKET": (self.tcpip,),
            "?*{VI_ATTR_INTF_TYPE == 7 || VI_ATTR_GPIB_PRIMARY_ADDR == 22}": (USB, GPIB),
            "?*{VI_ATTR_TCPIP_PORT == %d}" % self.server.port: (self.tcpip,),
        }
        for expression, names in cases.items():
            with self.subTest(expression=expression):
                self.assertEqual(self.rm.list_resources(expression), names)
        self.assertEqual(self.rm.list_resources("ASRL?*INSTR"), ())
        info = self.rm.resource_info(USB_PYVISA)
        self.assertEqual(info.interface_type, self.pyvisa.constants.InterfaceType.usb)
        self.assertEqual(info.resource_name, USB)

    def test_opens_every_spelling_and_queries(self):
        serials = {USB: "AB12345678", USB_PYVISA: "AB12345678", USB_DECIMAL: "AB12345678",
                   GPIB: "GP00000022", GPIB_PYVISA: "GP00000022", self.tcpip: "TC00000005"}
        for name, serial in serials.items():
            with self.subTest(name=name):
                inst = self.open(name)
                self.assertEqual(inst.query("*IDN?"), f"Zarnith,ZC4100,{serial},1.03")
                inst.write("*CLS")
                inst.write("*IDN?")
                self.assertEqual(inst.read_bytes(8), b"Zarnith,")
                self.assertEqual(inst.read(), f"ZC4100,{serial},1.03")
                self.assertEqual(inst.query("SYST:ERR?"), '+0,"No error"')
                inst.close()

    def test_timeouts_termination_and_clear(self):
        for name in (USB, GPIB, self.tcpip):
            with self.subTest(name=name):
                inst = self.open(name, timeout=200)
                with self.assertRaises(self.pyvisa.errors.VisaIOError) as caught:
                    inst.read()  # nothing asked
                self.assertEqual(caught.exception.error_code,
                                 self.pyvisa.constants.StatusCode.error_timeout)
                inst.timeout = 3000
                self.assertEqual(inst.timeout, 3000)
                # The termination character ends a read, and pyvisa sees it ended there.
                inst.read_termination = ","
                inst.write("*IDN?")
                self.assertEqual(inst.read(), "Zarnith")
                self.assertEqual(inst.read(), "ZC4100")
                inst.clear()  # what is left of the reply goes
                inst.read_termination = "\n"
                self.assertTrue(inst.query("*IDN?").startswith("Zarnith,ZC4100,"))
                inst.close()

    def test_status_byte_and_trigger(self):
        for name in (USB, GPIB, self.tcpip):
            with self.subTest(name=name):
                inst = self.open(name)
                inst.write("*CLS")
                self.assertEqual(inst.read_stb() & 0x20, 0)  # no event status yet
                inst.assert_trigger()
                self.assertEqual(inst.query("SYST:ERR?"), '+0,"No error"')
                inst.close()

    def test_exclusive_and_shared_locks_between_sessions(self):
        constants = self.pyvisa.constants
        for name in (USB, GPIB, self.tcpip):
            with self.subTest(name=name):
                first, second = self.open(name), self.open(name, timeout=300)
                first.lock_excl()
                self.assertEqual(first.lock_state, constants.AccessModes.exclusive_lock)
                with self.assertRaises(self.pyvisa.errors.VisaIOError) as caught:
                    second.query("*IDN?")
                self.assertEqual(caught.exception.error_code,
                                 constants.StatusCode.error_resource_locked)
                with self.assertRaises(self.pyvisa.errors.VisaIOError):
                    second.lock_excl(timeout=100)
                first.unlock()
                self.assertTrue(second.query("*IDN?").startswith("Zarnith"))

                # pyvisa hands the access key back as the library wrote it, in bytes.
                key = first.lock(requested_key="bench-7")
                self.assertEqual(key, b"bench-7")
                self.assertEqual(second.lock(requested_key="bench-7"), b"bench-7")
                self.assertTrue(second.query("*IDN?").startswith("Zarnith"))
                third = self.open(name, timeout=300)
                with self.assertRaises(self.pyvisa.errors.VisaIOError):
                    third.lock(timeout=100, requested_key="other")
                first.unlock()
                second.unlock()
                with third.lock_context():
                    self.assertTrue(third.query("*IDN?").startswith("Zarnith"))
                for inst in (first, second, third):
                    inst.close()

    def test_attributes(self):
        constants = self.pyvisa.constants
        inst = self.open(USB_PYVISA)
        self.assertEqual(inst.resource_name, USB)
        self.assertEqual(inst.interface_type, constants.InterfaceType.usb)
        self.assertEqual(inst.manufacturer_id, 0x1A5B)
        self.assertEqual(inst.model_code, 0x1004)
        self.assertEqual(inst.serial_number, "AB12345678")
        self.assertEqual(inst.get_visa_attribute(constants.VI_ATTR_RSRC_MANF_NAME),
                         "ZC4100 VISA for Linux")
        self.assertEqual(inst.lock_state, constants.AccessModes.no_lock)
        inst.set_visa_attribute(constants.VI_ATTR_TERMCHAR, ord(";"))
        self.assertEqual(inst.get_visa_attribute(constants.VI_ATTR_TERMCHAR), ord(";"))
        inst.send_end = False
        self.assertFalse(inst.send_end)
        inst.send_end = True
        gpib = self.open(GPIB_PYVISA)
        self.assertEqual(gpib.primary_address, 22)
        self.assertEqual(gpib.interface_type, constants.InterfaceType.gpib)
        tcp = self.open(self.tcpip)
        self.assertEqual(tcp.get_visa_attribute(constants.VI_ATTR_TCPIP_PORT), self.server.port)
        for each in (inst, gpib, tcp):
            each.close()

    def test_closing_in_any_order_and_rm_close_closes_what_it_owns(self):
        insts = [self.open(name) for name in (USB, GPIB, self.tcpip, USB_PYVISA)]
        sessions = [inst.session for inst in insts]
        insts[2].close()
        insts[0].close()
        self.assertEqual(len(self.rm.list_opened_resources()), 2)
        self.assertTrue(insts[3].query("*IDN?").startswith("Zarnith"))
        lib = self.rm.visalib
        rm_session = self.rm.session
        self.rm.close()
        self.assertEqual(self.rm.list_opened_resources(), [])
        # Every handle is gone from the library, not only from pyvisa's books.
        invalid = self.pyvisa.constants.StatusCode.error_invalid_object
        for session in sessions + [rm_session]:
            with self.assertRaises(self.pyvisa.errors.VisaIOError) as caught:
                lib.close(session)
            self.assertEqual(caught.exception.error_code, invalid)
        # A new manager works as before.
        self.rm = self.pyvisa.ResourceManager(os.path.join(LIB_DIR, "libvisa.so"))
        self.assertTrue(self.open(GPIB).query("*IDN?").startswith("Zarnith"))


if __name__ == "__main__":
    unittest.main()
