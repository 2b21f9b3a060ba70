#!/usr/bin/env python3
"""Checks a built Windows executable without running it.

It must be a 32-bit x86 PE32 console program, carry a process manifest that
asks to run as the invoking user (no elevation, no UI access), and import
only DLLs that every Windows system has.
"""
import re
import struct
import sys

SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "user32.dll", "advapi32.dll",
               "shell32.dll", "ws2_32.dll", "ntdll.dll", "ucrtbase.dll"}
SYSTEM_DLL_PREFIXES = ("api-ms-win-",)


def fail(message):
    print(f"check_exe: {message}")
    sys.exit(1)


class Image:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            fail("not an MZ executable")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            fail("no PE signature")
        machine, sections, _, _, _, opt_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
        self.machine = machine
        opt = pe + 24
        self.magic = struct.unpack_from("<H", data, opt)[0]
        self.subsystem = struct.unpack_from("<H", data, opt + 68)[0]
        count = struct.unpack_from("<I", data, opt + 92)[0]
        self.dirs = [struct.unpack_from("<II", data, opt + 96 + 8 * i) for i in range(count)]
        self.sections = []
        for i in range(sections):
            s = opt + opt_size + 40 * i
            vsize, va, rsize, raw = struct.unpack_from("<IIII", data, s + 8)
            self.sections.append((va, max(vsize, rsize), raw))

    def offset(self, rva):
        for va, size, raw in self.sections:
            if va <= rva < va + size:
                return raw + rva - va
        fail(f"address 0x{rva:x} is in no section")

    def cstring(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii")

    def imports(self):
        rva, size = self.dirs[1]
        names, at = [], self.offset(rva)
        while size:
            name_rva = struct.unpack_from("<5I", self.data, at)[3]
            if name_rva == 0:
                break
            names.append(self.cstring(name_rva))
            at += 20
        return names

    def resources(self, wanted_type):
        """The data of every resource of one numeric type."""
        base = self.offset(self.dirs[2][0]) if self.dirs[2][0] else None
        if base is None:
            return []

        def entries(at):
            named, ids = struct.unpack_from("<HH", self.data, base + at + 12)
            for i in range(named + ids):
                yield struct.unpack_from("<II", self.data, base + at + 16 + 8 * i)

        def leaves(at):
            for _, target in entries(at):
                if target & 0x80000000:
                    yield from leaves(target & 0x7FFFFFFF)
                else:
                    rva, size = struct.unpack_from("<II", self.data, base + target)
                    start = self.offset(rva)
                    yield self.data[start:start + size]

        found = []
        for ident, target in entries(0):
            if ident == wanted_type and target & 0x80000000:
                found.extend(leaves(target & 0x7FFFFFFF))
        return found


def main(path):
    with open(path, "rb") as f:
        image = Image(f.read())
    if image.machine != 0x14C or image.magic != 0x10B:
        fail(f"{path}: not a 32-bit x86 PE32 image")
    if image.subsystem != 3:
        fail(f"{path}: subsystem {image.subsystem}, not the console (3)")
    print(f"check_exe: {path}: PE32, x86, console subsystem")

    manifests = image.resources(24)
    if len(manifests) != 1:
        fail(f"{path}: {len(manifests)} manifest resources, want 1")
    manifest = manifests[0].decode("utf-8", "replace")
    levels = re.findall(r"requestedExecutionLevel\b[^>]*", manifest)
    if len(levels) != 1 or not re.search(r"level\s*=\s*[\"']asInvoker[\"']", levels[0]):
        fail(f"{path}: the manifest does not ask for asInvoker: {levels}")
    if re.search(r"uiAccess\s*=\s*[\"']true[\"']", levels[0]):
        fail(f"{path}: the manifest asks for UI access")
    print(f"check_exe: {path}: manifest asks for asInvoker, no UI access")

    imports = image.imports()
    foreign = [d for d in imports
               if d.lower() not in SYSTEM_DLLS and not d.lower().startswith(SYSTEM_DLL_PREFIXES)]
    if foreign:
        fail(f"{path}: imports DLLs that are not part of Windows: {foreign}")
    print(f"check_exe: {path}: imports only system DLLs: {', '.join(imports)}")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        fail("usage: check_exe.py PROGRAM.exe")
    main(sys.argv[1])
