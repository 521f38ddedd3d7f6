#!/usr/bin/env bash
# Runs every benchmark against one zc4100-sim, and pyvisa-py's round trip on the same server.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default -j 2 --target bench_roundtrip bench_config_load bench_plot bench_tick bench_record_store bench_records zc4100 zc4100-sim >/dev/null
bin=build/default/bin
work=$(mktemp -d)
"$bin/zc4100-sim" --port 0 --port-file "$work/port" --seed 1 \
  --hislip-port 0 --hislip-port-file "$work/hislip-port" \
  --vxi11-portmap-port 0 --vxi11-port-file "$work/vxi11-port" &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port=$(cat "$work/port")
for _ in $(seq 100); do [ -s "$work/hislip-port" ] && break; sleep 0.05; done
for _ in $(seq 100); do [ -s "$work/vxi11-port" ] && break; sleep 0.05; done
vxi11=$(cat "$work/vxi11-port")
ZC_BENCH_PORT=$port ZC_BENCH_HISLIP_PORT=$(cat "$work/hislip-port") \
  ZC_BENCH_VXI11_PORTMAP_PORT=$vxi11 "$bin/bench_roundtrip" "$@"
/usr/bin/python3 bench/pyvisa_roundtrip.py "$port" 2 "$vxi11"
# System calls per round trip, the VISA path beside the bare socket (needs strace).
if command -v strace >/dev/null; then
  /usr/bin/python3 bench/syscalls_roundtrip.py "$bin/bench_roundtrip" "$port"
fi
# The live display: one reading tick of the front panel, and the chart's drawing against a bare
# polyline of the same points.
QT_QPA_PLATFORM=offscreen "$bin/bench_tick" "$@"
QT_QPA_PLATFORM=offscreen "$bin/bench_plot" "$@"
# Records: appending a reading with its durability settings, beside a bare SQLite loop.
"$bin/bench_record_store" "$@"
# Records of a million readings: statistics, a page on the screen, and the CSV export beside the
# sqlite3 shell's, both as child processes, with their peak memory.
QT_QPA_PLATFORM=offscreen "$bin/bench_records" "$@"
# The VISA configuration file: a first load of 8,000 and 100,000 sections, and the check that finds
# it unchanged.
"$bin/bench_config_load" "$@"
# Logging into Calc: the add-in's component in the office at interval 0 beside a bare Python-UNO
# loop writing the same cells (starts a private headless LibreOffice).
if [ -f "$bin/../share/zc4100/ZT4100TALLY.oxt" ]; then
  /usr/bin/python3 bench/calc_logging.py "$bin/.."
fi
