#!/usr/bin/env bash
# A picture of zc4100 pick under Xvfb against three simulated counters (one GPIB, two USB), after
# the user connected the second row and then the first, so both row marks show.
# Usage: scripts/screenshot-pick.sh [OUTPUT.png]   (default build/pick.png)
# ZC_BUILD_DIR names a build tree that already holds zc4100 (default: build the default preset).
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(realpath -m "${1:-build/pick.png}")"
scripts/install-deps.sh
for p in xauth x11-utils imagemagick; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
    { [ "$(id -u)" -eq 0 ] && apt-get install -y -qq "$p" >/dev/null || sudo apt-get install -y -qq "$p" >/dev/null; }
done
if [ -z "${ZC_BUILD_DIR:-}" ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default -j 2 --target zc4100 >/dev/null
  ZC_BUILD_DIR=build/default
fi
bin="$(realpath "$ZC_BUILD_DIR")/bin"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/visa.ini" <<INI
[GPIB0::22::INSTR]
simulate = zc4100
serial = GP00000022
[USB0::0x1A5B::0x1004::AB12345678::INSTR]
simulate = zc4100
[USB0::0x1A5B::0x1004::AB12345679::INSTR]
simulate = zc4100
INI

# Places at 96 dpi: the control sits 8 pixels into the window; Connect at 336,184 inside it.
cat > "$work/shot.sh" <<SH
set -e
export ZC4100_VISA_CONF="$work/visa.ini" ZC_VISA_SYSFS_ROOT=/nonexistent XDG_CONFIG_HOME="$work/config"
export QT_FONT_DPI=96
"$bin/zc4100" pick >/dev/null &
app=\$!
w=\$(xdotool search --sync --onlyvisible --name '^Choose a counter\$' | head -n 1)
xdotool windowfocus --sync "\$w"
xdotool key Home Down
xdotool mousemove --window "\$w" 384 204 click 1
xdotool key Up
xdotool mousemove --window "\$w" 384 204 click 1
xdotool key Down
sleep 0.5
import -window "\$w" "$out"
kill \$app
SH
xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/shot.sh"
echo "$out"
