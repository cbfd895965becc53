#!/usr/bin/python3
"""The name Finder shows for an application bundle, by Apple's rule.

Finder shows a bundle's localized name only when the CFBundleDisplayName of
its Info.plist matches the bundle's name on disk (without ".app"); otherwise
it shows the name on disk ("Information Property List Key Reference",
CFBundleDisplayName; "File System Programming Guide", Display Names). The
localized name is CFBundleDisplayName of InfoPlist.strings in the
localization the user's language picks, the development region's when none
fits. The bundle also says that it has localized names
(LSHasLocalizedDisplayName).

usage: finder_name.py BUNDLE LANGUAGE    prints what Finder shows for BUNDLE
                                         (a folder named *.app) to a user whose
                                         first language is LANGUAGE (en-US, zh-Hans)
"""
import os
import plistlib
import re
import sys


def read_strings(path):
    """A strings file as CoreFoundation reads one: UTF-16 with a byte-order
    mark or UTF-8, C comments, "key" = "value"; or key = "value"; entries."""
    data = open(path, "rb").read()
    text = data.decode("utf-16") if data[:2] in (b"\xff\xfe", b"\xfe\xff") else data.decode("utf-8")
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    text = re.sub(r"^\s*//.*$", "", text, flags=re.M)
    entries = {}
    entry = re.compile(r'\s*(?:"((?:[^"\\]|\\.)*)"|([A-Za-z0-9_.]+))\s*=\s*"((?:[^"\\]|\\.)*)"\s*;')
    at = 0
    while text[at:].strip():
        found = entry.match(text, at)
        if not found:
            raise ValueError(f"{path}: not a strings entry: {text[at:at + 40]!r}")
        key = found.group(1) if found.group(1) is not None else found.group(2)
        entries[key] = re.sub(r"\\(.)", r"\1", found.group(3))
        at = found.end()
    return entries


def localization(resources, language, region):
    """The .lproj folder a user of LANGUAGE gets: the language as given, then
    without its region or script, then the development region."""
    candidates = [language]
    parts = language.replace("_", "-").split("-")
    for cut in range(len(parts) - 1, 0, -1):
        candidates.append("-".join(parts[:cut]))
    candidates.append(region)
    for candidate in candidates:
        folder = os.path.join(resources, candidate + ".lproj")
        if os.path.isdir(folder):
            return folder
    return None


def shown(bundle, language):
    bundle = os.path.normpath(bundle)
    on_disk = os.path.basename(bundle)
    if on_disk.endswith(".app"):
        on_disk = on_disk[:-4]
    with open(os.path.join(bundle, "Contents", "Info.plist"), "rb") as file:
        info = plistlib.load(file)
    if info.get("LSHasLocalizedDisplayName") is not True or info.get("CFBundleDisplayName") != on_disk:
        return on_disk
    folder = localization(os.path.join(bundle, "Contents", "Resources"), language,
                          info.get("CFBundleDevelopmentRegion", "en"))
    if folder is None or not os.path.isfile(os.path.join(folder, "InfoPlist.strings")):
        return on_disk
    return read_strings(os.path.join(folder, "InfoPlist.strings")).get("CFBundleDisplayName", on_disk)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__.split("\n\n")[-1])
    print(shown(sys.argv[1], sys.argv[2]))
