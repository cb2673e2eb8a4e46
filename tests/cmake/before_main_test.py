#!/usr/bin/env python3
"""Before main, an executable of the project runs only its preinit entry.

    before_main_test.py BASELINE EXECUTABLE...

BASELINE is an empty program built by the same compiler with the same
flags: its .init_array holds what the toolchain itself puts there
(crtbegin's frame_dummy). Each EXECUTABLE may hold those and nothing else
in .init_array (and .ctors), and exactly one .preinit_array entry, the
process's own set-up (platform/process/safety.cpp). A static constructor in
any of the project's objects adds an .init_array entry; it fails this test,
which names the function. Prints the counts it found.
"""
import struct
import subprocess
import sys


def sections(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:
        sys.exit(f"{path}: not a 64-bit little-endian ELF file")
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)
    headers = [struct.unpack_from("<IIQQQQIIQQ", data, shoff + i * shentsize) for i in range(shnum)]
    names = headers[shstrndx]
    out = {}
    for h in headers:
        start = names[4] + h[0]
        name = data[start:data.index(b"\0", start)].decode()
        out[name] = (h[4], h[5])  # offset, size
    return data, out


def pointers(path, section):
    data, found = sections(path)
    if section not in found:
        return []
    offset, size = found[section]
    return [struct.unpack_from("<Q", data, offset + i)[0] for i in range(0, size, 8)]


def symbols(path):
    by_address = {}
    listing = subprocess.run(["nm", "--defined-only", "-C", path], capture_output=True, text=True, check=True).stdout
    for line in listing.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in "tTwW":
            by_address.setdefault(int(parts[0], 16), []).append(parts[2])
    return by_address


def named(path, section):
    table = symbols(path)
    return [" / ".join(table.get(a, [f"0x{a:x} (no symbol)"])) for a in pointers(path, section)]


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    baseline = set(named(sys.argv[1], ".init_array")) | set(named(sys.argv[1], ".ctors"))
    failures = 0
    for program in sys.argv[2:]:
        entries = named(program, ".init_array") + named(program, ".ctors")
        own = [e for e in entries if e not in baseline]
        preinit = named(program, ".preinit_array")
        print(f"{program}: {len(entries)} .init_array entries, {len(entries) - len(own)} of them the toolchain's "
              f"({', '.join(sorted(baseline)) or 'none'}), {len(own)} of the program's; "
              f"{len(preinit)} .preinit_array entry: {', '.join(preinit)}")
        if own:
            failures += 1
            print(f"FAIL: {program} runs these before main: {', '.join(own)}")
        if len(preinit) != 1 or "BeforeAnythingElse" not in preinit[0]:
            failures += 1
            print(f"FAIL: {program}: the preinit array should hold the process's set-up alone")
    sys.exit(1 if failures else 0)


main()
