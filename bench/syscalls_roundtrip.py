"""System calls per round trip of the VISA TCP path and of the bare socket, counted by strace.

Usage: syscalls_roundtrip.py BENCH_ROUNDTRIP_BINARY PORT
The server at PORT runs apart, so strace sees the client's calls only; each path makes a fixed
number of round trips, and the calls of connecting and setting up are left out by subtracting
a run of one round trip."""

import os
import subprocess
import sys
import tempfile

binary, port = sys.argv[1], sys.argv[2]
env = dict(os.environ, ZC_BENCH_PORT=port)
ROUNDS = 20000
KINDS = ("sendto", "sendmsg", "recvfrom", "recvmsg", "poll", "ppoll", "read", "write",
         "setsockopt", "fcntl")


def count(path, rounds):
    with tempfile.NamedTemporaryFile(mode="r", suffix=".strace") as out:
        subprocess.run(["strace", "-c", "-o", out.name, binary, "--fixed-rounds", path,
                        str(rounds)], env=env, check=True)
        calls = {}
        for line in out.read().splitlines():
            fields = line.split()
            if len(fields) >= 5 and fields[-1] in KINDS:
                calls[fields[-1]] = int(fields[3])
        return calls


for path in ("bare", "visa"):
    many, one = count(path, ROUNDS + 1), count(path, 1)
    per_trip = {k: (v - one.get(k, 0)) / ROUNDS for k, v in many.items()}
    per_trip = {k: v for k, v in per_trip.items() if v > 0}
    detail = ", ".join(f"{k} {v:.2f}" for k, v in sorted(per_trip.items()))
    print(f"{path}: {sum(per_trip.values()):.2f} system calls per fetch? round trip ({detail})")
