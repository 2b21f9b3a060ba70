#!/usr/bin/env python3
"""Install tests: the build is installed to a fresh prefix and used there.

  test_install.py relocated BUILD_DIR SOURCE_DIR
      moves the installed tree elsewhere and runs the dialogue there: the
      program must find its interpreter with no setting.
  test_install.py relocated_without_proc BUILD_DIR SOURCE_DIR
      the same with /proc hidden (as root; exits 77 where refused), so that
      the program finds its folder from the path it was started by.
  test_install.py consumer BUILD_DIR SOURCE_DIR
      builds a small CMake project against the installed numtext package.
"""
import os
import shutil
import subprocess
import sys
import tempfile

# The dialogue's texts, from the one copy the dialogue tests read.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dialogue"))
from texts import NEGATIVE, PAUSE_PROMPT, dialogue  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import not_run  # noqa: E402


def run(*args, **kwargs):
    print("+", " ".join(args), flush=True)
    return subprocess.run(args, check=True, timeout=300, **kwargs)


def cache(build, name):
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition("=")
            if key.split(":")[0] == name:
                return value
    return ""


def install(build, prefix):
    run("cmake", "--install", build, "--prefix", prefix)


WITHOUT_PROC = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                            "..", "support", "without_proc")
SKIPPED = 77


def relocated(build, _source, work, wrapper=()):
    install(build, os.path.join(work, "prefix"))
    moved = os.path.join(work, "moved")
    shutil.move(os.path.join(work, "prefix"), moved)
    for part in ("bin/apsolutna", "libexec/apsolutna/cmd.exe",
                 "share/man/man1/apsolutna.1.gz", "share/doc/apsolutna/copyright"):
        if not os.path.exists(os.path.join(moved, part)):
            sys.exit(f"not installed: {part}")
    env = {"PATH": "/usr/bin:/bin", "LC_ALL": "C"}
    done = run(*wrapper, os.path.join(moved, "bin", "apsolutna"), input=b"-7\n", env=env,
               capture_output=True, cwd=work)
    want = dialogue(NEGATIVE, b"7") + PAUSE_PROMPT + b"\n"
    if done.returncode != 0 or done.stdout != want:
        sys.exit(f"the moved program wrote {done.stdout!r}, status {done.returncode}")
    print("relocated: the moved program found its interpreter")


def relocated_without_proc(build, source, work):
    refused = subprocess.run([WITHOUT_PROC, "true"], stderr=subprocess.PIPE)
    if refused.returncode == SKIPPED:
        print(refused.stderr.decode(errors="replace"), end="")
        not_run.note(refused.stderr.decode(errors="replace"))
        sys.exit(SKIPPED)
    relocated(build, source, work, (WITHOUT_PROC,))


def consumer(build, source, work):
    prefix = os.path.join(work, "prefix")
    install(build, prefix)
    consumer_build = os.path.join(work, "consumer")
    # The package needs no fast_float, whichever conversion the library was
    # built with: the consumer is configured as if it were not installed.
    configure = ["cmake", "-S", os.path.join(source, "tests", "install", "consumer"),
                 "-B", consumer_build, "-DCMAKE_PREFIX_PATH=" + prefix,
                 "-DCMAKE_DISABLE_FIND_PACKAGE_FastFloat=ON"]
    # The consumer is built as the build was: same compiler, flags and,
    # for a cross-build, toolchain and target (and zig and its caches).
    for name in ("CMAKE_GENERATOR", "CMAKE_TOOLCHAIN_FILE", "APSOLUTNA_TARGET",
                 "APSOLUTNA_ZIG_TARGET", "APSOLUTNA_ZIG", "APSOLUTNA_ZIG_GLOBAL_CACHE_DIR",
                 "APSOLUTNA_ZIG_LOCAL_CACHE_DIR", "CMAKE_CXX_COMPILER", "CMAKE_CXX_FLAGS",
                 "CMAKE_EXE_LINKER_FLAGS", "CMAKE_BUILD_TYPE"):
        value = cache(build, name)
        if name == "CMAKE_TOOLCHAIN_FILE" and value and not os.path.isabs(value):
            # Given relative on a reconfigure: CMake's own order of folders.
            value = next((f for f in (os.path.join(build, value), os.path.join(source, value))
                          if os.path.exists(f)), value)
        if value:
            flag = "-G" if name == "CMAKE_GENERATOR" else f"-D{name}="
            configure.append(flag + value)
    run(*configure)
    run("cmake", "--build", consumer_build)
    out = run(os.path.join(consumer_build, "consumer"), input=b"2.5 -1.5e-5 9.9999996 x",
              capture_output=True).stdout
    if out != b"2.5\n-1.5e-005\n10\n":
        sys.exit(f"consumer wrote {out!r}")
    print("consumer: built against the installed package and ran")


def main():
    mode, build, source = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as work:
        {"relocated": relocated, "relocated_without_proc": relocated_without_proc,
         "consumer": consumer}[mode](build, source, work)


if __name__ == "__main__":
    main()
