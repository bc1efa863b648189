#!/usr/bin/env bash
# End-to-end checks of the Windows program, run under Wine: bytes in and out unchanged,
# non-ASCII words on the command line, the form of the report (also on a console), a reader that
# goes away early, the deepest nesting the reader accepts, also when the stack it asks for cannot
# be had, memory that runs out, and pipes of the kinds Windows hosts hand over.
#
#   tests/wine/run_e2e.sh [PROGRAM.exe] [-- COMMAND...]
#
# PROGRAM.exe defaults to build/windows/kestavorni.exe; pipe_host.exe, built beside it, starts
# it with those pipes (tests/wine/pipe_host.cpp). A COMMAND after "--" is run afterwards
# in the same Wine set-up (WINEPREFIX and a running wineserver), for example a test binary that
# starts the program with KESTAVORNI_TEST_LAUNCHER=wine.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
program=$root/build/windows/kestavorni.exe
if [ $# -gt 0 ] && [ "$1" != "--" ]; then
  program=$(realpath "$1")
  shift
fi
after=()
if [ $# -gt 0 ] && [ "$1" = "--" ]; then
  shift
  after=("$@")
fi
[ -f "$program" ] || { echo "no program at $program" >&2; exit 2; }
host=$(dirname "$program")/pipe_host.exe
[ -f "$host" ] || { echo "no pipe_host.exe beside $program" >&2; exit 2; }

# --- A Wine of our own ------------------------------------------------------------------------

# Without a UTF-8 locale Wine garbles non-ASCII words on the command line.
export LC_ALL=C.UTF-8
export WINEDEBUG=-all
export WINEDLLOVERRIDES=winemenubuilder.exe=d
work=$(mktemp -d)
export WINEPREFIX=$work/prefix
mkdir -p "$WINEPREFIX"
cleanup() {
  # The server writes the prefix's registry as it stops: let it finish before removing it.
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$work" || true
}
trap cleanup EXIT
# A server that stays up between the runs; its streams kept away from ours, since whoever
# holds them open would otherwise wait for it.
wineserver -p </dev/null >/dev/null 2>&1
wineboot -i </dev/null >/dev/null 2>&1

# --- Running the program and judging it -------------------------------------------------------

failures=0
checks=0

# run INPUT-FILE PROGRAM ARGS...: fills $work/out and $work/err and sets $status.
run() {
  local input=$1
  shift
  set +e
  wine "$@" <"$input" >"$work/out" 2>"$work/err"
  status=$?
  set -e
}

pass() { checks=$((checks + 1)); echo "ok    $1"; }
fail() { checks=$((checks + 1)); failures=$((failures + 1)); echo "FAIL  $1: $2"; }

# expect NAME STATUS EXPECTED-OUT-FILE|"" : status, standard output byte for byte, and an empty
# standard error; "" for nothing on standard output.
expect() {
  local name=$1 want_status=$2 want_out=$3
  if [ "$status" != "$want_status" ]; then
    fail "$name" "status $status, expected $want_status; standard error: $(head -c 400 "$work/err")"
  elif [ -n "$want_out" ] && ! cmp -s "$want_out" "$work/out"; then
    fail "$name" "standard output differs: $(cmp "$want_out" "$work/out" 2>&1 | head -1)"
  elif [ -z "$want_out" ] && [ -s "$work/out" ]; then
    fail "$name" "standard output should be empty, has $(wc -c <"$work/out") bytes"
  elif [ "$want_status" = 0 ] && [ -s "$work/err" ]; then
    fail "$name" "standard error should be empty: $(head -c 400 "$work/err")"
  else
    pass "$name"
  fi
}

# expect_report NAME FIRST-LINE LINES: status 1, nothing on standard output, and a report of
# LINES lines, each ended by exactly one CR and LF, beginning with FIRST-LINE.
expect_report() {
  local name=$1 first=$2 lines=$3
  local err=$work/err
  local lfs crs crlfs
  lfs=$(tr -cd '\n' <"$err" | wc -c)
  crs=$(tr -cd '\r' <"$err" | wc -c)
  crlfs=$(grep -c $'\r$' "$err" || true)
  if [ "$status" != 1 ]; then
    fail "$name" "status $status, expected 1"
  elif [ -s "$work/out" ]; then
    fail "$name" "standard output should be empty, has $(wc -c <"$work/out") bytes"
  elif [ "$(head -n 1 "$err" | tr -d '\r')" != "$first" ]; then
    fail "$name" "first line is '$(head -n 1 "$err")', expected '$first'"
  elif [ "$lfs" != "$lines" ] || [ "$crs" != "$lines" ] || [ "$crlfs" != "$lines" ] ||
    [ "$(tail -c 2 "$err" | od -An -tx1 | tr -d ' ')" != 0d0a ]; then
    fail "$name" "expected $lines lines each ended by one CR LF, got $lfs LF and $crs CR: $(od -c "$err" | head -5)"
  else
    pass "$name"
  fi
}

# --- Documents --------------------------------------------------------------------------------

envelope_in() { printf '{"pandoc-api-version":[1,17,5,4],"meta":{},"blocks":[{"t":"Para","c":[%s]}]}' "$1"; }
envelope_out() { printf '{"blocks":[{"t":"Para","c":[%s]}],"pandoc-api-version":[1,17,5,4],"meta":{}}' "$1"; }

link='{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"かんじ"}],["-漢字",""]]}'
html_markup='<ruby>漢字<rp>(</rp><rt>かんじ</rt><rp>)</rp></ruby>'
raw_html() { printf '{"t":"RawInline","c":["%s","%s"]}' "$1" "$html_markup"; }
raw_latex() { printf '{"t":"RawInline","c":["%s","\\\\ruby{漢字}{かんじ}"]}' "$1"; }
annotation='{"t":"Str","c":"かんじ"}'

# Bytes a text-mode stream would change: CR LF between the tokens, and inside a string raw CR,
# LF, NUL and Ctrl-Z (end of file to a text-mode reader) beside their escaped forms. The output
# escapes every one of them.
{
  printf '{"pandoc-api-version":[1,17,5,4],\r\n"meta":{},\r\n"blocks":\r\n[{"t":"Para","c":['
  printf '{"t":"Str","c":"a\\u0000b\\r\\nc"},\r\n{"t":"Str","c":"d\x00e\r\nf\x1ag\rh\ni"},'
  printf '%s]}]}\r\n' "$link"
} >"$work/bytes.json"
{
  printf '{"blocks":[{"t":"Para","c":[{"t":"Str","c":"a\\u0000b\\r\\nc"},'
  printf '{"t":"Str","c":"d\\u0000e\\r\\nf\\u001ag\\rh\\ni"},%s]}],' "$(raw_html html)"
  printf '"pandoc-api-version":[1,17,5,4],"meta":{}}'
} >"$work/bytes.expected"
run "$work/bytes.json" "$program" html
expect "bytes in and out unchanged (CR LF, NUL, Ctrl-Z)" 0 "$work/bytes.expected"

envelope_in "$link" >"$work/link.json"
check_format() {
  local name=$1 format=$2 inline=$3
  envelope_out "$inline" >"$work/format.expected"
  run "$work/link.json" "$program" "$format"
  expect "$name" 0 "$work/format.expected"
}
check_format "format kept as given" HtMl "$(raw_html HtMl)"
check_format "latex format kept as given" LaTeX "$(raw_latex LaTeX)"
check_format "full-width format is another format" ＨＴＭＬ "$annotation"
check_format "Cyrillic format is another format" һтмл "$annotation"

# Pipes on both sides, as pandoc runs a filter.
envelope_out "$(raw_html html)" >"$work/piped.expected"
set +e
cat "$work/link.json" | wine "$program" html 2>"$work/err" | cat >"$work/out"
status=${PIPESTATUS[1]}
set -e
expect "pipes in and out" 0 "$work/piped.expected"

: >"$work/empty"
run "$work/empty" "$program" html
expect_report "report names kestavorni.exe, CR LF lines" "kestavorni.exe: Error in \$: not enough input" 3

# The name in the report comes from the wide command line: a non-ASCII name shows it whole.
named="$work/ケスタ ヴォルニ.exe"
cp "$program" "$named"
run "$work/empty" "$named" html
expect_report "non-ASCII program name in the report" "ケスタ ヴォルニ.exe: Error in \$: not enough input" 3

# Standard error a console (script(1) gives Wine a terminal, which Wine makes the console): the
# report reaches it as text. Written as UTF-8 bytes, the console would show them in its code page.
set +e
KV_PROGRAM=$named KV_INPUT=$work/empty script -qec 'wine "$KV_PROGRAM" html <"$KV_INPUT" >/dev/null' \
  /dev/null </dev/null >"$work/console"
status=$?
set -e
if [ "$status" != 1 ]; then
  fail "report on a console" "status $status, expected 1: $(head -c 400 "$work/console")"
elif ! grep -qF "ケスタ ヴォルニ.exe: Error in \$: not enough input" "$work/console"; then
  fail "report on a console" "the console shows: $(head -c 400 "$work/console" | od -c | head -5)"
else
  pass "report on a console, non-ASCII name shown whole"
fi

# A reader that goes away after one byte of several megabytes: status 0 and not a word.
{
  printf '{"pandoc-api-version":[1,17,5,4],"meta":{},"blocks":[{"t":"Para","c":['
  for ((i = 0; i < 80000; i++)); do printf '%s,' "$link"; done
  printf '%s]}]}' "$link"
} >"$work/large.json"
set +e
{
  wine "$program" html <"$work/large.json" 2>"$work/err"
  echo $? >"$work/status"
} | head -c 1 >"$work/out"
set -e
status=$(cat "$work/status")
if [ "$(cat "$work/out")" != "{" ]; then
  fail "reader going away" "the reader got '$(head -c 20 "$work/out")' instead of '{'"
else
  : >"$work/out"
  expect "reader going away ends the run quietly" 0 ""
fi

# Pipes as Windows hosts hand them over, each carrying a document of 1.5 MB: a message pipe
# whose one message is longer than any read, empty messages and empty writes around the input
# (a read of nothing is no end of input while the pipe is open; Wine passes empty messages on
# and drops empty writes), and non-waiting pipes that are empty or full for a moment.
{
  printf '{"pandoc-api-version":[1,17,5,4],"meta":{},"blocks":[{"t":"Para","c":['
  for ((i = 0; i < 20000; i++)); do printf '%s,' "$link"; done
  printf '%s]}]}' "$link"
} >"$work/message.json"
html_link=$(raw_html html)
{
  printf '{"blocks":[{"t":"Para","c":['
  for ((i = 0; i < 20000; i++)); do printf '%s,' "$html_link"; done
  printf '%s]}],"pandoc-api-version":[1,17,5,4],"meta":{}}' "$html_link"
} >"$work/message.expected"
program_path=$(winepath -w "$program")
for mode in message empty-messages empty-writes nowait-in nowait-out; do
  run "$work/message.json" "$host" "$mode" "$program_path" html
  expect "pipe_host $mode" 0 "$work/message.expected"
done

# Nesting: 100,000 Emph, and the deepest document the reader accepts, whose every level is a
# frame on the work thread's stack.
nested() {
  local depth=$1 open close
  open=$(printf '{"t":"Emph","c":[%.0s' $(seq "$depth"))
  close=$(printf ']}%.0s' $(seq "$depth"))
  envelope_in "$open{\"t\":\"Str\",\"c\":\"deep\"}$close" >"$work/deep.json"
  envelope_out "$open{\"t\":\"Str\",\"c\":\"deep\"}$close" >"$work/deep.expected"
}
nested 100000
run "$work/deep.json" "$program" html
expect "100,000 nested Emph" 0 "$work/deep.expected"
# The reader's limit on the levels of arrays and objects, from its source. The document's
# object, "blocks", the Para and its "c" take four levels, each Emph two, the Str one.
limit=$(sed -n "s/.*kMaxNesting = \([0-9']*\);.*/\1/p" "$root/src/json/json_text.hpp" | tr -d "'")
[ -n "$limit" ] || { echo "kMaxNesting not found in src/json/json_text.hpp" >&2; exit 2; }
deepest=$(((limit - 5) / 2))
nested "$deepest"
run "$work/deep.json" "$program" html
expect "deepest accepted nesting ($deepest Emph)" 0 "$work/deep.expected"
{
  printf '[%.0s' $(seq $((limit + 1)))
  printf ']%.0s' $(seq $((limit + 1)))
} >"$work/deeper.json"
run "$work/deeper.json" "$program" html
expect_report "one level too deep is reported" \
  "kestavorni.exe: Error in \$: Failed reading: nesting deeper than $limit levels" 3

# Under a limit on address space (set before Wine starts; Wine itself needs about 1.8 GB of it)
# a 4 GiB stack cannot be reserved: the work thread gets a smaller one, and that still holds the
# deepest nesting.
run_limited() {
  local kib=$1 input=$2
  shift 2
  set +e
  (ulimit -v "$kib" && exec wine "$@") <"$input" >"$work/out" 2>"$work/err"
  status=$?
  set -e
}
run_limited 2500000 "$work/deep.json" "$program" html
expect "deepest accepted nesting with the 4 GiB stack refused" 0 "$work/deep.expected"

# A document that needs more memory than is left: about 200 MB of spaces, held as some 900 MB.
{
  printf '{"pandoc-api-version":[1,17,5,4],"meta":{},"blocks":[{"t":"Para","c":['
  (set +o pipefail && yes '{"t":"Space"},' | head -n 14000000 | tr -d '\n')
  printf '{"t":"Space"}]}]}'
} >"$work/spaces.json"
run_limited 1900000 "$work/spaces.json" "$program" html
expect_report "memory that runs out is reported" \
  "kestavorni.exe: not enough memory to read the document" 1
rm -f "$work/spaces.json"

echo "$((checks - failures)) of $checks checks passed under Wine"
[ "$failures" -eq 0 ] || exit 1

if [ ${#after[@]} -gt 0 ]; then
  "${after[@]}"
fi
