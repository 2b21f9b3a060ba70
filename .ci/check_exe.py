#!/usr/bin/env python3
"""Checks a built Windows executable without running it.

It must be a 32-bit x86 PE32 console program, carry a process manifest that
asks to run as the invoking user (no elevation, no UI access), import only
DLLs that every Windows system has, and carry a version resource with the
texts that the file's Properties dialog shows, in U.S. English and Unicode,
and the version that it is given.
"""
import argparse
import os
import re
import struct
import sys

SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "user32.dll", "advapi32.dll",
               "shell32.dll", "ws2_32.dll", "ntdll.dll", "ucrtbase.dll"}
SYSTEM_DLL_PREFIXES = ("api-ms-win-",)
VERSION_STRINGS = ("CompanyName", "FileDescription", "FileVersion", "InternalName",
                   "LegalCopyright", "OriginalFilename", "ProductName", "ProductVersion")
# U.S. English (0x0409) in Unicode (code page 1200), the block the
# Properties dialog reads.
LANGUAGE, CODE_PAGE = 0x0409, 1200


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


def version_nodes(data, at=0, end=None):
    """The nodes of a version resource from at to end, each as (key, value,
    children): a node is its length, its value's length, its type (1 for
    text, whose length counts UTF-16 units), its key in UTF-16 ending in
    NUL, then the value and the children, each on a 4-byte boundary."""
    end = len(data) if end is None else end
    nodes = []
    while at + 6 <= end:
        length, value_length, kind = struct.unpack_from("<HHH", data, at)
        if length < 6 or at + length > end:
            fail(f"version resource: a node of length {length} at {at} overruns its parent")
        node_end = at + length
        key_end = at + 6
        while key_end + 2 <= node_end and data[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = data[at + 6:key_end].decode("utf-16-le")
        value_at = (key_end + 2 + 3) & ~3
        value_size = value_length * 2 if kind == 1 else value_length
        value = data[value_at:min(value_at + value_size, node_end)]
        children_at = (value_at + value_size + 3) & ~3
        nodes.append((key, kind, value, version_nodes(data, children_at, node_end)))
        at = (node_end + 3) & ~3
    return nodes


def child(nodes, key, where):
    found = [n for n in nodes if n[0].lower() == key.lower()]
    if len(found) != 1:
        fail(f"version resource: {len(found)} {key} blocks in {where}, want 1")
    return found[0]


def check_version(path, image, version):
    resources = image.resources(16)
    if len(resources) != 1:
        fail(f"{path}: {len(resources)} version resources, want 1")
    roots = version_nodes(resources[0])
    key, _, fixed, blocks = child(roots, "VS_VERSION_INFO", "the resource")

    if len(fixed) != 52 or struct.unpack_from("<I", fixed)[0] != 0xFEEF04BD:
        fail(f"{path}: the version resource has no fixed file information")
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<4I", fixed, 8)
    want = [int(part) for part in version.split(".")]
    want = tuple(want + [0] * (4 - len(want)))
    for name, ms, ls in (("file", file_ms, file_ls), ("product", product_ms, product_ls)):
        got = (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
        if got != want:
            fail(f"{path}: fixed {name} version {'.'.join(map(str, got))}, want {version}")

    translation = child(child(blocks, "VarFileInfo", key)[3], "Translation", "VarFileInfo")[2]
    pairs = [struct.unpack_from("<HH", translation, i) for i in range(0, len(translation) - 3, 4)]
    if (LANGUAGE, CODE_PAGE) not in pairs:
        fail(f"{path}: the translations {pairs} lack U.S. English in Unicode")

    table_key = f"{LANGUAGE:04X}{CODE_PAGE:04X}"
    table = child(child(blocks, "StringFileInfo", key)[3], table_key, "StringFileInfo")
    strings = {}
    for name, kind, value, _ in table[3]:
        if kind != 1:
            fail(f"{path}: the version text {name} is not text")
        strings[name] = value.decode("utf-16-le").rstrip("\0")
    for name in VERSION_STRINGS:
        if not strings.get(name, "").strip():
            fail(f"{path}: the version text {name} is missing or empty")
    for name in ("FileVersion", "ProductVersion"):
        if strings[name] != version:
            fail(f"{path}: {name} is {strings[name]!r}, want {version!r}")
    if strings["OriginalFilename"].lower() != os.path.basename(path).lower():
        fail(f"{path}: OriginalFilename is {strings['OriginalFilename']!r}")
    print(f"check_exe: {path}: version {version}, block {table_key}: "
          + "; ".join(f"{name}={strings[name]}" for name in VERSION_STRINGS))


def main(path, version):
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

    check_version(path, image, version)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description="Checks a built Windows executable.")
    parser.add_argument("--version", required=True,
                        help="the project's version, as 1.0.0, that the program must carry")
    parser.add_argument("program", help="the .exe file")
    args = parser.parse_args()
    if not re.fullmatch(r"\d+(\.\d+){0,3}", args.version):
        fail(f"--version {args.version}: not a version of one to four numbers")
    main(args.program, args.version)
