#!/usr/bin/env python3
"""Gives the type library the add-in's own member names.

The IDL compiler takes a name with an underscore only when it begins with a capital letter, but
the add-in's members and parameters are spelled m_wkSesn, var_h and so on. The IDL therefore
writes them with a capital first letter, and this step turns exactly those names back in the
compiled library: each is stored once, as a 32-bit length followed by its bytes, so the change
keeps every length and offset as it is.

usage: lowercase_names.py LIBRARY.rdb NAME...   (NAME as the add-in spells it)
"""
import struct
import sys


def main():
    path, names = sys.argv[1], sys.argv[2:]
    data = bytearray(open(path, "rb").read())
    for name in names:
        wanted = name.encode("ascii")
        placeholder = wanted[:1].upper() + wanted[1:]
        stored = struct.pack("<I", len(placeholder)) + placeholder
        hits = []
        start = data.find(stored)
        while start >= 0:
            hits.append(start)
            start = data.find(stored, start + 1)
        if len(hits) != 1:
            sys.exit(f"{path}: {placeholder.decode()} stored {len(hits)} times, expected once")
        at = hits[0] + 4
        data[at:at + len(wanted)] = wanted
    with open(path + ".tmp", "wb") as out:
        out.write(data)
    import os
    os.replace(path + ".tmp", path)


if __name__ == "__main__":
    main()
