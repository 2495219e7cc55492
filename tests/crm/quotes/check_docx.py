#!/usr/bin/env python3
"""Opens the written .docx files with readers other than ours.

Usage: check_docx.py [--office] FOLDER

Without --office: python's zipfile (CRC of every entry) and xml.dom.minidom
(every part parses). With --office: converts each file to text with
`soffice --headless`; exits 77 (skipped) when soffice is not installed.
"""

import pathlib
import shutil
import subprocess
import sys
import tempfile
import xml.dom.minidom
import zipfile

EXPECTED = ["[Content_Types].xml", "_rels/.rels", "word/document.xml"]
WORDS = {"report.docx": ["本周概况", "要点一", "甲"], "quotation.docx": ["报价单", "含安装", "付款条款"]}


def check_zip(path):
    with zipfile.ZipFile(path) as archive:
        bad = archive.testzip()
        if bad is not None:
            return f"{path.name}: bad entry {bad}"
        names = archive.namelist()
        if names != EXPECTED:
            return f"{path.name}: entries {names}"
        for name in names:
            info = archive.getinfo(name)
            if info.compress_type != zipfile.ZIP_DEFLATED:
                return f"{path.name}: {name} not deflated"
            if (info.external_attr >> 16) & 0o777 != 0o644:
                return f"{path.name}: {name} mode {oct(info.external_attr >> 16)}"
            xml.dom.minidom.parseString(archive.read(name))
        text = archive.read("word/document.xml").decode("utf-8")
        for word in WORDS[path.name]:
            if word not in text:
                return f"{path.name}: '{word}' missing"
    return None


def check_office(folder):
    soffice = shutil.which("soffice")
    if not soffice:
        print("soffice not installed: skipped")
        return 77
    with tempfile.TemporaryDirectory() as out, tempfile.TemporaryDirectory() as profile:
        for name, words in WORDS.items():
            subprocess.run([soffice, f"-env:UserInstallation=file://{profile}", "--headless", "--convert-to", "txt",
                            "--outdir", out, str(folder / name)], check=True, timeout=180,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            text = (pathlib.Path(out) / name.replace(".docx", ".txt")).read_text(encoding="utf-8-sig")
            missing = [w for w in words if w not in text]
            if missing:
                print(f"{name}: converted text lacks {missing}")
                return 1
            print(f"{name}: {len(text)} characters of text")
    return 0


def main(argv):
    office = "--office" in argv
    args = [a for a in argv if a != "--office"]
    if len(args) != 1:
        print(__doc__)
        return 2
    folder = pathlib.Path(args[0])
    if office:
        return check_office(folder)
    faults = [f for f in (check_zip(folder / name) for name in WORDS) if f]
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
