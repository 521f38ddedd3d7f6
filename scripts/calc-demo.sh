#!/usr/bin/env bash
# Calc with the Tallyway add-in against a simulated counter. Usage:
#   scripts/calc-demo.sh                      Calc on your display; use the add-in's toolbar
#   scripts/calc-demo.sh --run 40             the script logs 40 readings with a strip chart
#   scripts/calc-demo.sh --run 40 --screenshot calc.png   (under xvfb-run for no display)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j 2 --target tallyway_oxt
exec /usr/bin/python3 scripts/calc_demo.py "$@"
