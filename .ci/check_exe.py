#!/usr/bin/env python3
"""Checks a built Windows executable without running it.

It must be a 32-bit x86 PE32 console program, carry a process manifest that
asks to run as the invoking user (no elevation, no UI access), import only
DLLs that every Windows system has, and carry a version resource with the
texts that the file's Properties dialog shows, in U.S. English and Unicode,
and the version that it is given.  The file is read with pefile (Debian:
python3-pefile).
"""
import argparse
import os
import re
import sys

try:
    import pefile
except ImportError:
    sys.exit("check_exe: the pefile module is missing (Debian: apt-get install python3-pefile; "
             f"this is {sys.executable})")

SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "user32.dll", "advapi32.dll",
               "shell32.dll", "ws2_32.dll", "ntdll.dll", "ucrtbase.dll"}
SYSTEM_DLL_PREFIXES = ("api-ms-win-",)
VERSION_STRINGS = ("CompanyName", "FileDescription", "FileVersion", "InternalName",
                   "LegalCopyright", "OriginalFilename", "ProductName", "ProductVersion")
# U.S. English (0x0409) in Unicode (code page 1200, 0x04B0), the block the
# Properties dialog reads.
TABLE = "040904B0"
TRANSLATION = "0x0409 0x04b0"


def fail(message):
    print(f"check_exe: {message}")
    sys.exit(1)


def resources(pe, kind):
    """The bytes of every resource of one type, in any name and language."""
    found = []
    directory = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for entry in directory.entries if directory else []:
        if entry.id == pefile.RESOURCE_TYPE[kind]:
            for name in entry.directory.entries:
                for language in name.directory.entries:
                    data = language.data.struct
                    found.append(pe.get_data(data.OffsetToData, data.Size))
    return found


def check_version(path, pe, version):
    count = len(resources(pe, "RT_VERSION"))
    if count != 1:
        fail(f"{path}: {count} version resources, want 1")
    if not getattr(pe, "VS_FIXEDFILEINFO", None):
        fail(f"{path}: the version resource has no fixed file information")
    fixed = pe.VS_FIXEDFILEINFO[0]
    want = [int(part) for part in version.split(".")]
    want = tuple(want + [0] * (4 - len(want)))
    for name, ms, ls in (("file", fixed.FileVersionMS, fixed.FileVersionLS),
                         ("product", fixed.ProductVersionMS, fixed.ProductVersionLS)):
        got = (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
        if got != want:
            fail(f"{path}: fixed {name} version {'.'.join(map(str, got))}, want {version}")

    infos = [info for group in pe.FileInfo for info in group]
    translations = [var.entry.get(b"Translation") for info in infos
                    if info.Key == b"VarFileInfo" for var in info.Var]
    if TRANSLATION not in translations:
        fail(f"{path}: the translations {translations} lack U.S. English in Unicode")
    tables = [table for info in infos if info.Key == b"StringFileInfo"
              for table in info.StringTable if table.LangID.upper() == TABLE.encode()]
    if len(tables) != 1:
        fail(f"{path}: {len(tables)} {TABLE} blocks in StringFileInfo, want 1")
    strings = {key.decode(): value.decode() for key, value in tables[0].entries.items()}
    for name in VERSION_STRINGS:
        if not strings.get(name, "").strip():
            fail(f"{path}: the version text {name} is missing or empty")
    for name in ("FileVersion", "ProductVersion"):
        if strings[name] != version:
            fail(f"{path}: {name} is {strings[name]!r}, want {version!r}")
    if strings["OriginalFilename"].lower() != os.path.basename(path).lower():
        fail(f"{path}: OriginalFilename is {strings['OriginalFilename']!r}")
    print(f"check_exe: {path}: version {version}, block {TABLE}: "
          + "; ".join(f"{name}={strings[name]}" for name in VERSION_STRINGS))


def main(path, version):
    try:
        pe = pefile.PE(path)
    except (OSError, pefile.PEFormatError) as e:
        fail(f"{path}: not a PE executable: {e}")
    header = pe.OPTIONAL_HEADER
    if pe.FILE_HEADER.Machine != 0x14C or header.Magic != 0x10B:
        fail(f"{path}: not a 32-bit x86 PE32 image")
    if header.Subsystem != 3:
        fail(f"{path}: subsystem {header.Subsystem}, not the console (3)")
    print(f"check_exe: {path}: PE32, x86, console subsystem "
          f"{header.MajorSubsystemVersion}.{header.MinorSubsystemVersion}")

    manifests = resources(pe, "RT_MANIFEST")
    if len(manifests) != 1:
        fail(f"{path}: {len(manifests)} manifest resources, want 1")
    manifest = manifests[0].decode("utf-8", "replace")
    levels = re.findall(r"requestedExecutionLevel\b[^>]*", manifest)
    if len(levels) != 1 or not re.search(r"level\s*=\s*[\"']asInvoker[\"']", levels[0]):
        fail(f"{path}: the manifest does not ask for asInvoker: {levels}")
    if re.search(r"uiAccess\s*=\s*[\"']true[\"']", levels[0]):
        fail(f"{path}: the manifest asks for UI access")
    print(f"check_exe: {path}: manifest asks for asInvoker, no UI access")

    imports = [entry.dll.decode() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])]
    foreign = [d for d in imports
               if d.lower() not in SYSTEM_DLLS and not d.lower().startswith(SYSTEM_DLL_PREFIXES)]
    if foreign:
        fail(f"{path}: imports DLLs that are not part of Windows: {foreign}")
    print(f"check_exe: {path}: imports only system DLLs: {', '.join(imports)}")

    check_version(path, pe, version)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description="Checks a built Windows executable.")
    parser.add_argument("--version", required=True,
                        help="the project's version, as MAJOR.MINOR.PATCH, that the program must carry")
    parser.add_argument("program", help="the .exe file")
    args = parser.parse_args()
    if not re.fullmatch(r"\d+(\.\d+){0,3}", args.version):
        fail(f"--version {args.version}: not a version of one to four numbers")
    main(args.program, args.version)
