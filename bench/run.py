#!/usr/bin/env python3
"""Measures kestavorni against yardsticks on documents of several sizes.

    run.py [--quick] [--kestavorni PATH] [--runs N] [--big-runs N] [--sizes LIST]
           [--corpus DIR] [--markdown FILE] [--timeout SECONDS]

Builds the C++ yardsticks into build/bench, makes the documents with make_corpus.py into a
temporary folder (or uses --corpus DIR, which it fills if empty), then runs every program on
every document, all in this one run: kestavorni with format html, RapidJSON and simdjson DOM
round trips, the same ruby rewriting as a pandocfilters filter and as a pandoc Lua filter,
Python's json round trip, `jq -c .` and `cat`. Each program reads the document on standard
input and writes to a file; the runs of the programs take turns, after one warm-up run each.

For each document and program it reports the median wall time, the input's MB/s (decimal
megabytes), the peak resident set size and, against kestavorni, the ratios kestavorni / program
of time and of peak RSS: below 1.0 kestavorni is faster or smaller. A program whose tool is
missing, fails, or passes the time limit is shown as n/a and does not stop the run.

kestavorni's output is checked: it must be JSON, stamped [1,17,5,4], the same bytes in every
run on the same document, and the same tree as the pandocfilters and Lua filters produce. The
exit status is 1 when one of these checks fails or kestavorni itself fails, and 0 otherwise;
times are only reported, never judged.

--quick measures only the one-paragraph, 50 KB and 1 MB documents, three runs each.

A second table, from hostile.py, times kestavorni alone on deep documents that fail at every
level (10,000, 40,000 and 160,000 levels; --quick: the first two, one run each); each must be
rejected with a report, or the run's exit status is 1.
"""

import argparse
import hashlib
import json
import os
import platform
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import hostile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
ALL_SIZES = ["paragraph", "50KB", "1MB", "10MB", "100MB"]
QUICK_SIZES = ["paragraph", "50KB", "1MB"]
BIG = 50_000_000  # inputs at least this large get --big-runs runs and no warm-up
FORMAT = "html"
STAMP = [1, 17, 5, 4]


def log(message):
    print(message, file=sys.stderr, flush=True)


# --- programs ------------------------------------------------------------------------------

class Program:
    def __init__(self, name, argv=None, missing=None, env=None, pandoc_input=False):
        self.name = name
        self.argv = argv
        self.missing = missing  # why it cannot run, or None
        self.env = env
        self.pandoc_input = pandoc_input  # reads the copy stamped with pandoc's own version


def compile_yardstick(compiler, source, target, libraries):
    """Builds SOURCE at -O2 unless TARGET is newer; returns None or why it could not."""
    if os.path.exists(target) and os.path.getmtime(target) >= os.path.getmtime(source):
        return None
    if compiler is None:
        return "no C++ compiler"
    done = subprocess.run([compiler, "-std=c++20", "-O2", "-o", target, source] + libraries,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        first = done.stdout.decode("utf-8", errors="replace").strip().splitlines()[:1]
        return "did not build: " + (first[0] if first else f"status {done.returncode}")
    return None


def build_kestavorni():
    """Builds kestavorni (optimised, no tests) into build/bench/kestavorni and returns it."""
    folder = os.path.join(ROOT, "build", "bench", "kestavorni")
    generator = ["-G", "Ninja"] if shutil.which("ninja") else []
    log(f"run: building kestavorni in {os.path.relpath(folder, ROOT)}")
    subprocess.run(["cmake", "-S", ROOT, "-B", folder, "-DCMAKE_BUILD_TYPE=Release",
                    "-DKESTAVORNI_TESTS=OFF"] + generator, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", folder, "--target", "kestavorni"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(folder, "kestavorni")


def python_with_pandocfilters():
    """A Python that can import pandocfilters (Debian installs it for its own python3)."""
    candidates = [sys.executable, "/usr/bin/python3", shutil.which("python3")]
    for candidate in dict.fromkeys(c for c in candidates if c and os.access(c, os.X_OK)):
        probe = subprocess.run([candidate, "-c", "import pandocfilters"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if probe.returncode == 0:
            return candidate
    return None


def build_launcher():
    """Builds timed_run, or returns None (the runs are then timed from here)."""
    build = os.path.join(ROOT, "build", "bench")
    os.makedirs(build, exist_ok=True)
    target = os.path.join(build, "timed_run")
    missing = compile_yardstick(shutil.which(os.environ.get("CXX", "g++")),
                                os.path.join(HERE, "timed_run.cpp"), target, [])
    if missing:
        log(f"run: timed_run {missing}; timing from Python, peak RSS includes its size")
        return None
    return target


def programs(kestavorni):
    build = os.path.join(ROOT, "build", "bench")
    os.makedirs(build, exist_ok=True)
    compiler = shutil.which(os.environ.get("CXX", "g++"))
    result = [Program("kestavorni", [kestavorni, FORMAT])]

    for name, label, libraries in (("rapidjson", "RapidJSON DOM round trip", []),
                                   ("simdjson", "simdjson DOM round trip", ["-lsimdjson"])):
        source = os.path.join(HERE, f"{name}_roundtrip.cpp")
        target = os.path.join(build, f"{name}_roundtrip")
        missing = compile_yardstick(compiler, source, target, libraries)
        result.append(Program(label, [target], missing))

    python = python_with_pandocfilters()
    if python:
        result.append(Program("pandocfilters filter (Python)",
                              [python, os.path.join(HERE, "ruby_filter.py"), FORMAT]))
    else:
        result.append(Program("pandocfilters filter (Python)", missing="no pandocfilters"))
    pandoc = shutil.which("pandoc")
    result.append(Program("pandoc Lua filter",
                          [pandoc, "-f", "json", "-t", "json", "--lua-filter",
                           os.path.join(HERE, "ruby_filter.lua")] if pandoc else None,
                          None if pandoc else "no pandoc",
                          env=dict(os.environ, RUBY_FORMAT=FORMAT), pandoc_input=True))
    result.append(Program("Python json round trip",
                          [python or sys.executable, os.path.join(HERE, "python_roundtrip.py")]))
    jq = shutil.which("jq")
    result.append(Program("jq -c .", [jq, "-c", "."] if jq else None, None if jq else "no jq"))
    result.append(Program("cat", [shutil.which("cat") or "/bin/cat"]))
    return result


def pandoc_api_version(pandoc):
    done = subprocess.run([pandoc, "-f", "markdown", "-t", "json"], input=b"",
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return json.loads(done.stdout)["pandoc-api-version"] if done.returncode == 0 else None


def restamp(source, target, version):
    """Copies SOURCE with its leading version stamp replaced, without parsing the rest."""
    prefix = ('{"pandoc-api-version":' + json.dumps(STAMP, separators=(",", ":"))).encode()
    with open(source, "rb") as src, open(target, "wb") as out:
        head = src.read(len(prefix))
        if head != prefix:
            raise ValueError(f"{source} does not begin with the expected version stamp")
        out.write(('{"pandoc-api-version":' + json.dumps(version, separators=(",", ":"))).encode())
        shutil.copyfileobj(src, out, 1 << 20)


# --- measuring -----------------------------------------------------------------------------

class Outcome:
    def __init__(self, seconds, rss_kib, status):
        self.seconds, self.rss_kib, self.status = seconds, rss_kib, status


def run_once(launcher, argv, env, source, target, errors, timeout):
    """Runs ARGV once on SOURCE, writing TARGET; wall time, peak RSS and how it ended."""
    if launcher:
        # timed_run forks the program from a small process and times it there.
        done = subprocess.run([launcher, str(max(1, int(timeout))), source, target, errors]
                              + argv, env=env, stdout=subprocess.PIPE)
        seconds, rss_kib, status = done.stdout.decode().split()
        status = None if status == "0" else ("timeout" if status == "timeout"
                                              else f"status {status}")
        return Outcome(float(seconds), int(rss_kib), status)

    # Without timed_run: the child's peak RSS then starts at this interpreter's size.
    actions = [(os.POSIX_SPAWN_OPEN, 0, source, os.O_RDONLY, 0),
               (os.POSIX_SPAWN_OPEN, 1, target, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644),
               (os.POSIX_SPAWN_OPEN, 2, errors, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)]
    timed_out = []

    def kill(pid):
        timed_out.append(True)
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, env if env is not None else os.environ,
                         file_actions=actions)
    timer = threading.Timer(timeout, kill, (pid,))
    timer.start()
    _, status, usage = os.wait4(pid, 0)
    seconds = time.perf_counter() - start
    timer.cancel()
    if timed_out:
        return Outcome(seconds, usage.ru_maxrss, "timeout")
    code = os.waitstatus_to_exitcode(status)
    return Outcome(seconds, usage.ru_maxrss, None if code == 0 else f"status {code}")


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as source:
        for chunk in iter(lambda: source.read(1 << 20), b""):
            digest.update(chunk)
    return digest.hexdigest()


def load_tree(path, stamp_as=None):
    with open(path, "rb") as source:
        tree = json.load(source)
    if stamp_as is not None and isinstance(tree, dict):
        tree["pandoc-api-version"] = stamp_as
    return tree


def memory_available_kib():
    try:
        with open("/proc/meminfo") as info:
            for line in info:
                if line.startswith("MemAvailable:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


# --- report --------------------------------------------------------------------------------

def format_seconds(seconds):
    if seconds < 1:
        milliseconds = seconds * 1000
        return f"{milliseconds:.3g} ms" if milliseconds >= 1 else f"{milliseconds:.2f} ms"
    return f"{seconds:.3g} s"


def format_bytes(count):
    for unit, scale in (("GB", 1e9), ("MB", 1e6), ("KB", 1e3)):
        if count >= scale:
            return f"{count / scale:.3g} {unit}"
    return f"{count} B"


def format_ratio(value):
    return f"{value:.2f}" if value < 100 else f"{value:.0f}"


def machine_line():
    cores = os.cpu_count()
    memory = None
    try:
        with open("/proc/meminfo") as info:
            memory = int(info.readline().split()[1]) * 1024
    except (OSError, ValueError, IndexError):
        pass
    load = " / ".join(f"{x:.2f}" for x in os.getloadavg())
    cpu = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return (f"{cores} cores ({cpu}), {format_bytes(memory) if memory else '? memory'}, "
            f"load average {load} (1/5/15 min)")


def versions(tools):
    """One line naming the versions of the yardsticks' tools, as far as they are known."""
    found = []

    def first_line(argv):
        try:
            done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  timeout=30)
        except (OSError, subprocess.TimeoutExpired):
            return None
        lines = done.stdout.decode("utf-8", errors="replace").strip().splitlines()
        return lines[0].strip() if done.returncode == 0 and lines else None

    for tool in tools:
        if tool.missing or not tool.argv:
            continue
        if tool.name == "pandoc Lua filter":
            found.append(first_line([tool.argv[0], "--version"]))
        elif tool.name == "jq -c .":
            found.append(first_line([tool.argv[0], "--version"]))
        elif tool.name == "Python json round trip":
            found.append(first_line([tool.argv[0], "--version"]))
    if shutil.which("dpkg-query"):
        for package in ("rapidjson-dev", "libsimdjson-dev", "python3-pandocfilters"):
            version = first_line(["dpkg-query", "-W", "-f=${Version}", package])
            if version:
                found.append(f"{package} {version}")
    compiler = shutil.which(os.environ.get("CXX", "g++"))
    if compiler:
        found.append(first_line([compiler, "--version"]))
    return ", ".join(v for v in found if v)


class LoadSampler(threading.Thread):
    """Samples the 1-minute load average every few seconds while the measurements run."""

    def __init__(self):
        super().__init__(daemon=True)
        self.samples = [os.getloadavg()[0]]
        self.done = threading.Event()

    def run(self):
        while not self.done.wait(2.0):
            self.samples.append(os.getloadavg()[0])

    def summary(self):
        self.done.set()
        low, high = min(self.samples), max(self.samples)
        return (f"1-minute load average during the measurements: {low:.1f} to {high:.1f} "
                f"(median {statistics.median(self.samples):.1f}) on {os.cpu_count()} cores")


def table(results, sizes, names, inputs):
    lines = ["| document | program | median time | MB/s | peak RSS | RSS / input "
             "| time ratio | RSS ratio |",
             "|---|---|---:|---:|---:|---:|---:|---:|"]
    for size in sizes:
        own = results.get((size, "kestavorni"))
        for name in names:
            entry = results.get((size, name))
            label = f"{size} ({format_bytes(inputs[size])})"
            if not isinstance(entry, dict):
                lines.append(f"| {label} | {name} | n/a ({entry or 'not run'}) | | | | | |")
                continue
            seconds, rss = entry["seconds"], entry["rss_kib"] * 1024
            rate = inputs[size] / 1e6 / seconds
            time_ratio = rss_ratio = ""
            if isinstance(own, dict):
                time_ratio = f"{own['seconds'] / seconds:.2f}"
                rss_ratio = f"{own['rss_kib'] / entry['rss_kib']:.2f}"
            lines.append(f"| {label} | {name} | {format_seconds(seconds)} | {rate:.1f} "
                         f"| {format_bytes(rss)} | {format_ratio(rss / inputs[size])} "
                         f"| {time_ratio} | {rss_ratio} |")
    return "\n".join(lines)


# --- main ----------------------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description="Benchmark kestavorni against yardsticks.")
    parser.add_argument("--quick", action="store_true",
                        help="only the paragraph, 50KB and 1MB documents, 3 runs")
    parser.add_argument("--kestavorni", help="the binary to measure "
                        "(default build/default/kestavorni, built into build/bench if missing)")
    parser.add_argument("--runs", type=int, help="timed runs per document (default 5, quick 3)")
    parser.add_argument("--big-runs", type=int, default=3,
                        help="timed runs for documents of 50 MB and more (default 3)")
    parser.add_argument("--sizes", help="comma-separated documents, from " + ", ".join(ALL_SIZES))
    parser.add_argument("--corpus", help="folder for the documents (default: a temporary one)")
    parser.add_argument("--markdown", help="also write the table to this file")
    parser.add_argument("--timeout", type=float, default=900,
                        help="seconds one run may take before it is stopped (default 900)")
    options = parser.parse_args()

    sizes = QUICK_SIZES if options.quick else ALL_SIZES
    if options.sizes:
        sizes = [s.strip() for s in options.sizes.split(",") if s.strip()]
        unknown = [s for s in sizes if s not in ALL_SIZES]
        if unknown:
            parser.error(f"unknown sizes: {', '.join(unknown)}")
    runs = options.runs or (3 if options.quick else 5)
    if runs < 1 or options.big_runs < 1:
        parser.error("runs must be at least 1")

    kestavorni = options.kestavorni
    if kestavorni is None:
        kestavorni = os.path.join(ROOT, "build", "default", "kestavorni")
        if not os.access(kestavorni, os.X_OK):
            kestavorni = build_kestavorni()
    kestavorni = os.path.abspath(kestavorni)
    if not os.access(kestavorni, os.X_OK):
        parser.error(f"no kestavorni at {kestavorni}")

    log(f"run: {machine_line()}")
    launcher = build_launcher()
    tools = programs(kestavorni)
    for tool in tools:
        if tool.missing:
            log(f"run: {tool.name}: n/a ({tool.missing})")

    scratch = tempfile.mkdtemp(prefix="kestavorni-bench-")
    corpus = options.corpus or os.path.join(scratch, "corpus")
    failures = []
    try:
        os.makedirs(corpus, exist_ok=True)
        wanted = [s for s in sizes if not os.path.exists(os.path.join(corpus, s + ".json"))]
        if wanted:
            started = time.perf_counter()
            subprocess.run([sys.executable, os.path.join(HERE, "make_corpus.py"), corpus,
                            "--sizes", ",".join(wanted), "--kestavorni", kestavorni, "--quiet"],
                           check=True, stdout=subprocess.DEVNULL)
            log(f"run: documents made in {time.perf_counter() - started:.1f} s")
        inputs = {s: os.path.getsize(os.path.join(corpus, s + ".json")) for s in sizes}

        pandoc_version = None
        lua = next(t for t in tools if t.pandoc_input)
        if not lua.missing:
            pandoc_version = pandoc_api_version(lua.argv[0])
            if pandoc_version is None:
                lua.missing = "pandoc does not run"

        sampler = LoadSampler()
        sampler.start()
        results = {}
        given_up = {}  # program name -> why it is not run on larger documents
        last_rss = {}
        for size in sizes:
            source = os.path.join(corpus, size + ".json")
            pandoc_source = os.path.join(scratch, size + ".pandoc.json")
            if pandoc_version and not lua.missing:
                restamp(source, pandoc_source, pandoc_version)
            big = inputs[size] >= BIG
            count = options.big_runs if big else runs
            active = []
            for tool in tools:
                why = tool.missing or given_up.get(tool.name)
                available = memory_available_kib()
                if not why and tool.name in last_rss and available:
                    previous_size, previous_rss = last_rss[tool.name]
                    guess = previous_rss * inputs[size] / max(inputs[previous_size], 1)
                    if guess > 0.8 * available:
                        why = f"would need about {format_bytes(guess * 1024)} of memory"
                if why:
                    results[(size, tool.name)] = why
                else:
                    active.append(tool)
            log(f"run: {size} ({inputs[size]:,} bytes), {count} runs")

            times = {t.name: [] for t in active}
            rss = {t.name: 0 for t in active}
            hashes = set()
            first_output = {}
            for round_number in range(0 if big else -1, count):  # round -1 is the warm-up
                for tool in list(active):
                    output = os.path.join(scratch, "out.json")
                    errors = os.path.join(scratch, "err.txt")
                    outcome = run_once(launcher, tool.argv, tool.env,
                                       pandoc_source if tool.pandoc_input else source,
                                       output, errors, options.timeout)
                    if outcome.status:
                        with open(errors, "rb") as report:
                            message = report.read(300).decode("utf-8", errors="replace").strip()
                        why = "timed out" if outcome.status == "timeout" else "failed"
                        log(f"run: {tool.name} on {size}: {outcome.status} {message}")
                        results[(size, tool.name)] = why
                        given_up[tool.name] = f"{why} on a smaller document"
                        active.remove(tool)
                        if tool.name == "kestavorni":
                            failures.append(f"kestavorni failed on {size}: {outcome.status}")
                        continue
                    if round_number >= 0:
                        times[tool.name].append(outcome.seconds)
                    rss[tool.name] = max(rss[tool.name], outcome.rss_kib)
                    if tool.name == "kestavorni":
                        hashes.add(sha256(output))
                    if tool.name in ("kestavorni", "pandocfilters filter (Python)",
                                     "pandoc Lua filter") and tool.name not in first_output:
                        kept = os.path.join(scratch, f"first-{len(first_output)}.json")
                        os.replace(output, kept)
                        first_output[tool.name] = kept

            for tool in active:
                results[(size, tool.name)] = {"seconds": statistics.median(times[tool.name]),
                                              "rss_kib": rss[tool.name]}
                last_rss[tool.name] = (size, rss[tool.name])

            # Checks of kestavorni's output: once per document, outside the timed runs.
            if len(hashes) > 1:
                failures.append(f"kestavorni wrote {len(hashes)} different outputs for {size}")
            if "kestavorni" in first_output:
                try:
                    own = load_tree(first_output["kestavorni"])
                except ValueError as error:
                    failures.append(f"kestavorni's output for {size} is no JSON: {error}")
                    own = None
                if own is not None and own.get("pandoc-api-version") != STAMP:
                    failures.append(f"kestavorni's output for {size} is stamped "
                                    f"{own.get('pandoc-api-version')}")
                for name in ("pandocfilters filter (Python)", "pandoc Lua filter"):
                    if own is None or name not in first_output:
                        continue
                    try:
                        other = load_tree(first_output[name], stamp_as=STAMP)
                    except ValueError:
                        other = None
                    if other != own:
                        failures.append(f"kestavorni's output for {size} differs from the "
                                        f"{name}'s")
                    del other
                del own
            for kept in first_output.values():
                os.remove(kept)
            if os.path.exists(pandoc_source):
                os.remove(pandoc_source)

        names = [t.name for t in tools]
        report = table(results, sizes, names, inputs)
        print(f"Machine: {machine_line()}")
        print(sampler.summary())
        print(f"Tools: {versions(tools)}")
        print(f"Format {FORMAT}; median of {runs} runs"
              + (f" ({options.big_runs} for documents of 50 MB and more)"
                 if any(inputs[s] >= BIG for s in sizes) else "")
              + "; time ratio = kestavorni time / program time, RSS ratio likewise.")
        print()
        print(report)
        if options.markdown:
            with open(options.markdown, "w", encoding="utf-8") as out:
                out.write(report + "\n")

        log("run: deep documents that fail at every level")
        hostile_lines, hostile_failures = hostile.section(
            kestavorni, [10_000, 40_000] if options.quick else [10_000, 40_000, 160_000],
            1 if options.quick else 3, log=lambda line: None)
        failures.extend(hostile_failures)
        print()
        print("Deep documents that fail at every level (kestavorni alone; median wall time):")
        print()
        print("\n".join(hostile_lines))
        if options.markdown:
            with open(options.markdown, "a", encoding="utf-8") as out:
                out.write("\n" + "\n".join(hostile_lines) + "\n")
        for failure in failures:
            log(f"run: CHECK FAILED: {failure}")
        if not failures:
            log("run: kestavorni's output is valid JSON, the same in every run, and the same "
                "tree as the other filters' (where they ran)")
        return 1 if failures else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
