#!/usr/bin/env python3
"""Checks the code signature of a macOS program, thin or universal.

    check_signature.py PROGRAM...

macOS on arm64 starts a program only when its code signature holds: the
CodeDirectory of the signature lists the SHA-256 of each page of the
program's bytes, up to the start of the signature itself.  For each part
(slice) of PROGRAM this recomputes those hashes and compares them.  An arm64
part must be signed; another part is checked when it is.  Prints one line
for each part and exits 1 at the first page that differs.
"""
import hashlib
import struct
import sys

FAT_MAGIC = 0xCAFEBABE  # big-endian header of a universal file
MH_MAGIC_64 = 0xFEEDFACF  # little-endian 64-bit Mach-O
LC_CODE_SIGNATURE = 0x1D
SUPERBLOB_MAGIC = 0xFADE0CC0
CODEDIRECTORY_MAGIC = 0xFADE0C02
HASH_SHA256 = 2
CPU_NAMES = {0x01000007: "x86_64", 0x0100000C: "arm64"}


def parts(data):
    """(processor, bytes) of each part of a thin or universal file."""
    if struct.unpack_from(">I", data)[0] == FAT_MAGIC:
        count = struct.unpack_from(">I", data, 4)[0]
        for i in range(count):
            cpu, _, offset, size, _ = struct.unpack_from(">iiIII", data, 8 + 20 * i)
            yield CPU_NAMES.get(cpu, hex(cpu)), data[offset:offset + size]
    else:
        yield CPU_NAMES.get(struct.unpack_from("<i", data, 4)[0], "?"), data


def signature_of(part):
    """The signature blob's offset and size in a thin part, or None."""
    magic, _, _, _, ncmds, _, _, _ = struct.unpack_from("<IiiIIIII", part)
    if magic != MH_MAGIC_64:
        raise ValueError("not a 64-bit little-endian Mach-O file")
    offset = 32
    for _ in range(ncmds):
        cmd, size = struct.unpack_from("<II", part, offset)
        if cmd == LC_CODE_SIGNATURE:
            return struct.unpack_from("<II", part, offset + 8)
        offset += size
    return None


def check_part(name, part):
    """Returns a line on the part's signature, or raises ValueError."""
    where = signature_of(part)
    if where is None:
        if name == "arm64":
            raise ValueError("no code signature")
        return f"{name}: not signed"
    start, _ = where
    magic, _, count = struct.unpack_from(">III", part, start)
    if magic != SUPERBLOB_MAGIC:
        raise ValueError(f"signature magic {magic:#x}, not a superblob")
    checked = []
    for i in range(count):
        _, blob = struct.unpack_from(">II", part, start + 12 + 8 * i)
        cd = start + blob
        if struct.unpack_from(">I", part, cd)[0] != CODEDIRECTORY_MAGIC:
            continue
        (hash_offset, _, _, slots, limit, hash_size, hash_type, _,
         page_shift) = struct.unpack_from(">IIIIIBBBB", part, cd + 16)
        if hash_type != HASH_SHA256 or hash_size != 32:
            raise ValueError(f"hash type {hash_type}, not SHA-256")
        page = 1 << page_shift
        for slot in range(slots):
            first = slot * page
            want = part[cd + hash_offset + 32 * slot:cd + hash_offset + 32 * (slot + 1)]
            got = hashlib.sha256(part[first:min(first + page, limit)]).digest()
            if got != want:
                raise ValueError(f"page {slot} (bytes {first} to {min(first + page, limit)}) "
                                 f"has SHA-256 {got.hex()}, the signature lists {want.hex()}")
        checked.append(f"{slots} pages of {page} bytes up to byte {limit}")
    if not checked:
        raise ValueError("the signature has no CodeDirectory")
    return f"{name}: signature valid, " + "; ".join(checked) + ", every hash matches"


def main():
    status = 0
    for path in sys.argv[1:]:
        with open(path, "rb") as f:
            data = f.read()
        for name, part in parts(data):
            try:
                print(f"{path}: {check_part(name, part)}")
            except (ValueError, struct.error) as e:
                print(f"{path}: {name}: the code signature does not hold: {e}")
                status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
