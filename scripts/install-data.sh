#!/usr/bin/env bash
# Installs the logging server's machine-wide data folder and its settings file.
#
#   sudo scripts/install-data.sh                     # /var/lib/zc4100
#   ZC4100_DATA_DIR=/tmp/zc scripts/install-data.sh  # another folder (tests, no root needed)
#
# Every user of the counter shares the folder: it is made group-writable with the set-group-ID
# bit (mode 2775), owned by group "users" when that group exists, so files created inside keep
# the group. The settings file goes to Zarnith/Counter/ZC4100/ZT4100_TOOL.ini below it and is
# copied only when absent: options the users saved and texts an administrator edited are kept.
# Running it again is harmless.
set -euo pipefail

src="$(cd "$(dirname "$0")/.." && pwd)/logserver/data/ZT4100_TOOL.ini"
root="${ZC4100_DATA_DIR:-/var/lib/zc4100}"
dir="$root/Zarnith/Counter/ZC4100"
file="$dir/ZT4100_TOOL.ini"

if [[ ! -f "$src" ]]; then
  echo "install-data: the settings file $src is missing from the source tree" >&2
  exit 1
fi

group=""
if getent group users >/dev/null 2>&1; then group="users"; fi

# Each level gets the shared mode, not only the last one, so every user can reach the file.
for d in "$root" "$root/Zarnith" "$root/Zarnith/Counter" "$dir"; do
  if [[ ! -d "$d" ]]; then mkdir -p "$d"; fi
  if [[ -n "$group" ]]; then chgrp "$group" "$d" 2>/dev/null || true; fi
  chmod 2775 "$d"
done

if [[ -e "$file" ]]; then
  echo "install-data: $file exists; left as it is"
else
  install -m 0664 "$src" "$file"
  if [[ -n "$group" ]]; then chgrp "$group" "$file" 2>/dev/null || true; fi
  echo "install-data: installed $file"
fi
