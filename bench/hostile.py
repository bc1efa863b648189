#!/usr/bin/env python3
"""Times kestavorni on deep documents that fail at every level.

    hostile.py [--kestavorni PATH] [--levels LIST] [--runs N]

Each shape nests one element in the next, and every level is wrong in a way that the reader
notices only after the levels inside it (a tuple one element too long, a failing member after
the nested one, a failing sibling): the shapes that once cost time growing with the square of
the depth. Each is written with "t" before "c" (read straight from the text) and with "c"
before "t" (read through a JSON value). For every shape, member order and depth it prints the
median wall time and the time per level: linear work keeps that figure flat as the depth grows.
Depths beyond the reader's nesting limit are lowered to the deepest it accepts.

Every run must end as a rejected document does: status 1, nothing on standard output and a
report on standard error; the exit status is 1 when one does not, 0 otherwise. Times are only
reported, never judged.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
MAX_NESTING = 500_000
ENVELOPE_LEVELS = 4  # envelope, blocks, paragraph, its inlines

ATTRIBUTES = '["",[],[]]'
STR = '{"t":"Str","c":"x"}'
GOOD_BOOL = '{"t":"MetaBool","c":true}'
BAD_BOOL = '{"t":"MetaBool","c":0}'


def citation(note_num, mode):
    """The parts of a Cite's content before and after its citation's prefix."""
    return ('[[{"citationId":"x","citationPrefix":[',
            '],"citationSuffix":[],"citationMode":' + mode + ',"citationNoteNum":' + note_num
            + ',"citationHash":0}],[]')


CITE_BEFORE, CITE_AFTER = citation("0", '{"t":"NormalCitation"}')
BAD_INT_BEFORE, BAD_INT_AFTER = citation("1.5", '{"t":"NormalCitation"}')
BAD_MODE_BEFORE, BAD_MODE_AFTER = citation("0", '{"t":"Sideways"}')

# name, where, tag, content before and after the next level, innermost value, JSON levels per level
SHAPES = [
    ("Span", "inline", "Span", "[" + ATTRIBUTES + ",[", "],0]", STR, 3),
    ("Link", "inline", "Link", "[" + ATTRIBUTES + ",[", '],["u",""],0]', STR, 3),
    ("Image", "inline", "Image", "[" + ATTRIBUTES + ",[", '],["u",""],0]', STR, 3),
    ("Quoted", "inline", "Quoted", '[{"t":"SingleQuote"},[', "],0]", STR, 3),
    ("Cite", "inline", "Cite", CITE_BEFORE, CITE_AFTER + ",0]", STR, 5),
    ("Div", "block", "Div", "[" + ATTRIBUTES + ",[", "],0]", '{"t":"Null"}', 3),
    ("bad Int", "inline", "Cite", BAD_INT_BEFORE, BAD_INT_AFTER + "]", STR, 5),
    ("bad enumeration", "inline", "Cite", BAD_MODE_BEFORE, BAD_MODE_AFTER + "]", STR, 5),
    ("MetaMap, sibling first", "meta", "MetaMap", '{"k":', ',"z":' + BAD_BOOL + "}", GOOD_BOOL, 2),
    ("MetaMap, nested first", "meta", "MetaMap", '{"z":', ',"k":' + BAD_BOOL + "}", GOOD_BOOL, 2),
    ("MetaList", "meta", "MetaList", "[", "," + BAD_BOOL + "]", GOOD_BOOL, 2),
]


def document(shape, levels, content_first):
    _, where, tag, before, after, innermost, _ = shape
    if content_first:
        opening, closing = '{"c":' + before, after + ',"t":"' + tag + '"}'
    else:
        opening, closing = '{"t":"' + tag + '","c":' + before, after + "}"
    deep = opening * levels + innermost + closing * levels
    meta, blocks = "{}", "[]"
    if where == "meta":
        meta = '{"m":' + deep + "}"
    elif where == "block":
        blocks = "[" + deep + "]"
    else:
        blocks = '[{"t":"Para","c":[' + deep + "]}]"
    return '{"pandoc-api-version":[1,17,5,4],"meta":' + meta + ',"blocks":' + blocks + "}"


def run_once(kestavorni, path):
    with open(path, "rb") as source:
        started = time.perf_counter()
        done = subprocess.run([kestavorni, "html"], stdin=source, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
        seconds = time.perf_counter() - started
    rejected = (done.returncode == 1 and done.stdout == b""
                and done.stderr.startswith(b"kestavorni: Error in "))
    return seconds, rejected, done.stderr[:120].decode("utf-8", errors="replace")


def format_seconds(seconds):
    return f"{seconds * 1000:.3g} ms" if seconds < 1 else f"{seconds:.3g} s"


def section(kestavorni, depths, runs, log=print):
    """Runs every shape; returns the table's lines and the list of failed checks."""
    lines = ["| shape | member order | levels | size | median time | time per level |",
             "|---|---|---:|---:|---:|---:|"]
    failures = []
    with tempfile.TemporaryDirectory(prefix="kestavorni-hostile-") as scratch:
        path = os.path.join(scratch, "input.json")
        for shape in SHAPES:
            deepest = (MAX_NESTING - ENVELOPE_LEVELS) // shape[-1]
            for content_first in (False, True):
                order = '"c" first' if content_first else '"t" first'
                for wanted in depths:
                    levels = min(wanted, deepest)
                    with open(path, "w", encoding="utf-8") as out:
                        out.write(document(shape, levels, content_first))
                    size = os.path.getsize(path)
                    times = []
                    for _ in range(runs):
                        seconds, rejected, report = run_once(kestavorni, path)
                        times.append(seconds)
                        if not rejected:
                            failures.append(f"{shape[0]}, {order}, {levels} levels: not rejected "
                                            f"as expected ({report!r})")
                            break
                    median = statistics.median(times)
                    lines.append(f"| {shape[0]} | {order} | {levels:,} | {size / 1e6:.2f} MB "
                                 f"| {format_seconds(median)} | {median / levels * 1e6:.2f} µs |")
                    log(lines[-1])
    return lines, failures


def main():
    parser = argparse.ArgumentParser(description="Time kestavorni on deep failing documents.")
    parser.add_argument("--kestavorni", default=os.path.join(ROOT, "build", "default",
                                                             "kestavorni"),
                        help="the binary to measure (default build/default/kestavorni)")
    parser.add_argument("--levels", default="10000,40000,160000",
                        help="comma-separated depths (default 10000,40000,160000)")
    parser.add_argument("--runs", type=int, default=3, help="timed runs per document (default 3)")
    options = parser.parse_args()
    depths = [int(d) for d in options.levels.split(",") if d.strip()]
    if not os.access(options.kestavorni, os.X_OK):
        parser.error(f"no kestavorni at {options.kestavorni}")
    if options.runs < 1 or not depths or min(depths) < 1:
        parser.error("runs and levels must be at least 1")
    lines, failures = section(os.path.abspath(options.kestavorni), depths, options.runs,
                              log=lambda line: print(line, file=sys.stderr, flush=True))
    print("\n".join(lines))
    for failure in failures:
        print(f"hostile: CHECK FAILED: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
