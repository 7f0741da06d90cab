#!/usr/bin/env python3
"""Fails when a test of a build has no time-out, or one longer than the limit.

Reads the tests as ctest itself will run them (`ctest --show-only=json-v1`), so it sees what
gtest_discover_tests and every set_tests_properties really produced. A test that hangs must fail
on its own after its time-out instead of holding a CI run until the run's own limit.

    check_test_timeouts.py --build-dir BUILD [--ctest CTEST] [--limit SECONDS]
"""
import argparse
import json
import subprocess
import sys


def problems(tests, limit):
    """Yields one line per test whose TIMEOUT property is missing, not a number, zero or too long."""
    for test in tests:
        name = test.get("name", "?")
        props = {p.get("name"): p.get("value") for p in test.get("properties", [])}
        if "TIMEOUT" not in props:
            yield f"{name}: no TIMEOUT"
            continue
        try:
            seconds = float(props["TIMEOUT"])
        except (TypeError, ValueError):
            yield f"{name}: TIMEOUT is not a number: {props['TIMEOUT']!r}"
            continue
        if seconds <= 0:
            yield f"{name}: TIMEOUT {seconds:g} s means none"
        elif seconds > limit:
            yield f"{name}: TIMEOUT {seconds:g} s is longer than {limit:g} s"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ctest", default="ctest")
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--limit", type=float, default=900)
    args = parser.parse_args()

    listing = subprocess.run([args.ctest, "--show-only=json-v1"], cwd=args.build_dir,
                             capture_output=True, text=True, check=False)
    if listing.returncode != 0:
        print(listing.stdout + listing.stderr, file=sys.stderr)
        print("ctest could not list the tests", file=sys.stderr)
        return 1
    tests = json.loads(listing.stdout).get("tests", [])
    if not tests:
        print("ctest lists no tests", file=sys.stderr)
        return 1
    found = list(problems(tests, args.limit))
    for line in found:
        print(line, file=sys.stderr)
    if found:
        print(f"{len(found)} of {len(tests)} tests have no usable time-out", file=sys.stderr)
        return 1
    print(f"all {len(tests)} tests have a time-out of at most {args.limit:g} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
