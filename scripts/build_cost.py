#!/usr/bin/env python3
"""Measures what a clean build costs.

Configures and builds the module, the C++ tests and the benchmarks in a scratch folder with ccache
off, then reports the CPU-seconds of the whole build (user + system of every process it ran, not
wall times summed over parallel jobs), each folder's share, the slowest translation units and the
CPU-seconds per 1,000 lines of C++.

    python3 scripts/build_cost.py [--source DIR] [--jobs N] [--keep]

Shares and per-unit times come from ninja's log (wall time of each step); with one job per core they
track CPU time closely. Measure old and new trees on the same machine in one session: the figures
move with the machine and its load.
"""
import argparse
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time
from collections import defaultdict
from pathlib import Path

CPP_SUFFIXES = {".cpp", ".h", ".hpp", ".cc"}


def count_lines(source: Path) -> int:
    total = 0
    for top in ("src", "tests", "bench", "examples"):
        root = source / top
        if not root.is_dir():
            continue
        for path in root.rglob("*"):
            if path.suffix in CPP_SUFFIXES and path.is_file():
                with open(path, "rb") as fh:
                    total += sum(1 for _ in fh)
    return total


def children_cpu() -> float:
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run(cmd, env, log):
    before = children_cpu()
    start = time.monotonic()
    result = subprocess.run(cmd, env=env, stdout=log, stderr=subprocess.STDOUT)
    if result.returncode != 0:
        sys.exit(f"build_cost: {' '.join(cmd)} failed (exit {result.returncode}); see {log.name}")
    return children_cpu() - before, time.monotonic() - start


def folder_of(output: str) -> str:
    """Maps a ninja output (object file or target) to the source folder it belongs to.

    Objects are grouped by the target that builds them, which also places unity batches
    (CMakeFiles/<target>.dir/Unity/...) under their folder."""
    marker = ".dir/"
    if marker not in output:
        return "link and other steps"
    target = output.split(marker, 1)[0].rsplit("/", 1)[-1]
    if target == "qv_python":
        return "src/python"
    if target.startswith("qv_"):
        return "src/" + target[3:]
    if target.startswith("test_"):
        return "tests/cpp/" + target[5:]
    if target.startswith("bench_") or target == "benches":
        return "bench"
    if target == "quorvin":
        return "src/python"
    return "other (" + target + ")"


def read_ninja_log(path: Path):
    steps = {}
    with open(path) as fh:
        for line in fh:
            if line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 4:
                continue
            start, end, _, output = int(fields[0]), int(fields[1]), fields[2], fields[3]
            steps[output] = (end - start) / 1000.0  # the last record of an output wins
    return steps


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--source", default=str(Path(__file__).resolve().parent.parent),
                        help="tree to build (default: this checkout)")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2, help="parallel jobs (default: all cores)")
    parser.add_argument("--build-dir", help="scratch folder (default: a new temporary folder)")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    parser.add_argument("--top", type=int, default=15, help="how many slow units to list")
    args = parser.parse_args()

    source = Path(args.source).resolve()
    scratch = Path(args.build_dir) if args.build_dir else Path(tempfile.mkdtemp(prefix="qv-build-cost-"))
    if scratch.exists():
        shutil.rmtree(scratch)
    scratch.mkdir(parents=True)
    env = dict(os.environ, CCACHE_DISABLE="1")
    log_path = scratch.parent / (scratch.name + ".log")
    with open(log_path, "w") as log:
        configure_cpu, _ = run(
            ["cmake", "-S", str(source), "-B", str(scratch), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
             "-DCMAKE_CXX_COMPILER_LAUNCHER=", f"-DPython_EXECUTABLE={sys.executable}"], env, log)
        build_cpu, build_wall = run(
            ["cmake", "--build", str(scratch), "-j", str(args.jobs), "--target", "all", "benches"], env, log)

    steps = read_ninja_log(scratch / ".ninja_log")
    step_total = sum(steps.values()) or 1.0
    shares = defaultdict(float)
    for output, secs in steps.items():
        shares[folder_of(output)] += secs
    lines = count_lines(source)

    print(f"tree: {source}")
    print(f"jobs: {args.jobs}, build steps: {len(steps)}, wall: {build_wall:.0f} s")
    print(f"build CPU-seconds (user + system): {build_cpu:.0f}  (configure: {configure_cpu:.0f})")
    print(f"lines of C++ (src, tests, bench, examples): {lines}")
    print(f"CPU-seconds per 1,000 lines: {build_cpu / (lines / 1000.0):.1f}")
    print("share per folder (of summed step times):")
    for folder, secs in sorted(shares.items(), key=lambda kv: -kv[1]):
        print(f"  {folder:32s} {100.0 * secs / step_total:5.1f}%  ({secs:.0f} s)")
    print(f"slowest {args.top} steps:")
    for output, secs in sorted(steps.items(), key=lambda kv: -kv[1])[: args.top]:
        print(f"  {secs:7.1f} s  {output}")
    if args.keep:
        print(f"build kept in {scratch}; log {log_path}")
    else:
        shutil.rmtree(scratch, ignore_errors=True)
        log_path.unlink(missing_ok=True)


if __name__ == "__main__":
    main()
