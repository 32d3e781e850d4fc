#!/usr/bin/env python3
"""Packs a folder into a zip whose bytes depend on the files alone: the
entries sorted by name under one top folder, each with the same date and
time, fixed permissions and no extra fields, so that the same commit gives
the same zip.

Usage: make-zip.py FOLDER TOP ZIP EPOCH
FOLDER: what to pack; TOP: the folder name the entries are put under;
ZIP: the zip to write; EPOCH: the entries' time, in seconds since 1970
(UTC; times before 1980, which a zip cannot hold, become 1980-01-01).
"""
import os
import sys
import time
import zipfile


def entry(name, epoch, mode):
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    info = zipfile.ZipInfo(name, date_time=stamp)
    info.create_system = 3  # Unix, so that the permissions below are read
    info.external_attr = mode << 16
    return info


def main():
    folder, top, zip_path, epoch = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    files = []
    for root, dirs, names in os.walk(folder):
        dirs.sort()
        for name in names:
            full = os.path.join(root, name)
            files.append((os.path.relpath(full, folder).replace(os.sep, "/"), full))
    files.sort()
    partial = zip_path + ".partial"
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        directories = set()
        for name, full in files:
            parts = name.split("/")[:-1]
            for depth in range(len(parts) + 1):
                directory = "/".join([top] + parts[:depth]) + "/"
                if directory not in directories:
                    directories.add(directory)
                    archive.writestr(entry(directory, epoch, 0o40755), b"")
            info = entry(f"{top}/{name}", epoch, 0o100755 if name.endswith(".exe") else 0o100644)
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(full, "rb") as f:
                archive.writestr(info, f.read(), compresslevel=9)
    os.replace(partial, zip_path)


if __name__ == "__main__":
    main()
