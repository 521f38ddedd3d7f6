#!/usr/bin/env python3
"""Writes a Basic module (.bas source) as the XML module file an office Basic library holds.

usage: make_basic_module.py SOURCE.bas OUTPUT.xba
"""
import os
import sys
from xml.sax.saxutils import escape


def main():
    source, output = sys.argv[1], sys.argv[2]
    name = os.path.splitext(os.path.basename(source))[0]
    code = open(source, encoding="utf-8").read()
    text = ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<!DOCTYPE script:module PUBLIC "-//OpenOffice.org//DTD OfficeDocument 1.0//EN" '
            '"module.dtd">\n'
            '<script:module xmlns:script="http://openoffice.org/2000/script" '
            f'script:name="{name}" script:language="StarBasic">'
            + escape(code, {'"': "&quot;", "'": "&apos;"}) + "</script:module>\n")
    with open(output, "w", encoding="utf-8") as out:
        out.write(text)


if __name__ == "__main__":
    main()
