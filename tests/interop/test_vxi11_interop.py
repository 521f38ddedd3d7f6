"""VXI-11 peers none of us wrote talk to the simulated counter: lxi-tools and pyvisa-py.

Both ask the port mapper on port 111 only, so each case runs inside a private network namespace
(unshare -n, as root) where zc4100-sim's own port mapper listens on 111 without touching the
machine's. The same file is the program run inside the namespace (--in-netns CASE).
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

BIN_DIR = os.environ.get("ZC_BIN_DIR", "")
READING = re.compile(r"^[+-]\d\.\d{11}E[+-]\d{3}$")
RESOURCE = "TCPIP::127.0.0.1::INSTR"


def start_sim(log):
    """zc4100-sim with VXI-11, its port mapper on 111; returns the process once it listens."""
    port_file = log + ".port"
    proc = subprocess.Popen(
        [os.path.join(BIN_DIR, "zc4100-sim"), "--port", "0", "--serial", "VX00000011",
         "--seed", "3", "--vxi11-portmap-port", "111", "--vxi11-port-file", port_file,
         "--log", log], stdout=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and not os.path.exists(port_file):
        time.sleep(0.02)
    return proc


def case_lxi(log):
    def lxi(command):
        done = subprocess.run(["lxi", "scpi", "-a", "127.0.0.1", "-t", "5", command],
                              capture_output=True, text=True, timeout=30)
        assert done.returncode == 0, done.stdout + done.stderr
        return done.stdout.strip()

    idn = lxi("*IDN?")
    assert idn == "Zarnith,ZC4100,VX00000011,1.03", idn
    err = lxi("SYST:ERR?")
    assert err == '+0,"No error"', err


def case_pyvisa(log):
    import pyvisa
    from pyvisa import constants

    rm = pyvisa.ResourceManager("@py")
    inst = rm.open_resource(RESOURCE, read_termination="\n", write_termination="\n",
                            timeout=5000)
    assert inst.query("*IDN?") == "Zarnith,ZC4100,VX00000011,1.03"
    for command in ["FUNC 'FREQ 1'", "FREQuency:ARM:STARt:SOURce IMM",
                    "FREQuency:ARM:STOP:SOURce TIMer", "FREQuency:ARM:STOP:TIMer 0.1",
                    "INIT:CONT ON"]:
        inst.write(command)
    for _ in range(3):
        text = inst.query("fetch?")
        assert READING.match(text), text
    # A reply read in pieces: the device says END only with the last one.
    inst.write("*IDN?")
    assert inst.read_stb() & 0x10  # MAV
    pieces = []
    while True:
        data, status = inst.visalib.read(inst.session, 8)
        pieces.append((bytes(data), status))
        if status != constants.StatusCode.success_max_count_read:
            break
    assert b"".join(p[0] for p in pieces) == b"Zarnith,ZC4100,VX00000011,1.03\n", pieces
    assert pieces[-1][1] == constants.StatusCode.success, pieces
    assert len(pieces) > 2, pieces
    # Device clear drops an answer nobody read.
    inst.write("*IDN?")
    inst.clear()
    inst.timeout = 300
    try:
        inst.read()
        raise AssertionError("a cleared answer was still readable")
    except pyvisa.errors.VisaIOError as e:
        assert e.error_code == constants.StatusCode.error_timeout, e
    inst.timeout = 5000
    assert inst.query("SYST:ERR?").startswith("-420,"), "that read was a query unterminated"
    inst.assert_trigger()

    # Lock contention with our own library (its default port mapper port is 111 as well).
    inst.lock_excl()
    held = subprocess.run([os.path.join(BIN_DIR, "zc4100"), "query", RESOURCE, "*IDN?"],
                          capture_output=True, text=True, timeout=30)
    assert held.returncode == 1 and "VI_ERROR_RSRC_LOCKED" in held.stdout + held.stderr, held
    inst.unlock()
    ours = subprocess.run([os.path.join(BIN_DIR, "zc4100"), "query", RESOURCE, "*IDN?"],
                          capture_output=True, text=True, timeout=30)
    assert ours.returncode == 0 and ours.stdout.startswith("Zarnith,ZC4100,"), ours
    assert inst.query("SYST:ERR?") == '+0,"No error"'
    inst.close()
    rm.close()
    lines = open(log).read().splitlines()
    assert lines[0] == "*IDN?\\n", lines
    assert "fetch?\\n" in lines, lines


CASES = {"lxi": case_lxi, "pyvisa": case_pyvisa}


def in_netns(case):
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    work = tempfile.mkdtemp()
    log = os.path.join(work, "sim.log")
    proc = start_sim(log)
    try:
        CASES[case](log)
    finally:
        proc.terminate()
        proc.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)


class Vxi11Peers(unittest.TestCase):
    def run_case(self, case):
        if os.geteuid() != 0:
            self.skipTest("needs root for a private network namespace (unshare -n) whose "
                          "port 111 the simulator's port mapper may take")
        if not shutil.which("unshare") or not shutil.which("ip"):
            self.skipTest("unshare or ip is not installed")
        probe = subprocess.run(["unshare", "-n", "true"], capture_output=True)
        if probe.returncode != 0:
            self.skipTest("no private network namespace here: " + probe.stderr.decode().strip())
        done = subprocess.run(["unshare", "-n", sys.executable, os.path.abspath(__file__),
                               "--in-netns", case], capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    @unittest.skipUnless(shutil.which("lxi"), "lxi-tools is not installed")
    def test_lxi_scpi(self):
        self.run_case("lxi")

    def test_pyvisa_py_tcpip_instr(self):
        try:
            import pyvisa_py  # noqa: F401  Debian's python3-pyvisa-py
        except ImportError:
            self.skipTest("pyvisa-py is not installed")
        self.run_case("pyvisa")


if __name__ == "__main__" and len(sys.argv) == 3 and sys.argv[1] == "--in-netns":
    in_netns(sys.argv[2])
elif __name__ == "__main__":
    unittest.main()
