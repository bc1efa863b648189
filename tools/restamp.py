#!/usr/bin/env python3
"""Rewrites the "pandoc-api-version" of a pandoc JSON document.

    restamp.py [--indent N] VERSION [INPUT [OUTPUT]]
    restamp.py --show [INPUT]

VERSION is a comma-separated list such as 1,17,5,4. INPUT and OUTPUT default to standard
input and output. Members keep their order; without --indent the result is compact. --show
prints the document's version in the same comma-separated form instead.
"""

import argparse
import json
import sys


def parse_version(text):
    try:
        numbers = [int(part) for part in text.split(",")]
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a comma-separated list of integers: {text!r}")
    if not numbers or any(n < 0 for n in numbers):
        raise argparse.ArgumentTypeError(f"not a version: {text!r}")
    return numbers


def main():
    parser = argparse.ArgumentParser(description="Rewrite the pandoc-api-version of a document.")
    parser.add_argument("--indent", type=int, default=None, help="indent the output by N spaces")
    parser.add_argument("--show", action="store_true", help="print the version and stop")
    parser.add_argument("arguments", nargs="*", help="VERSION [INPUT [OUTPUT]], or [INPUT]")
    options = parser.parse_args()

    arguments = list(options.arguments)
    version = None
    if not options.show:
        if not arguments:
            parser.error("a VERSION is needed")
        try:
            version = parse_version(arguments.pop(0))
        except argparse.ArgumentTypeError as error:
            parser.error(str(error))
    if len(arguments) > (1 if options.show else 2):
        parser.error("too many arguments")

    source = arguments[0] if arguments else "-"
    try:
        # Bytes, not text: the locale must not decide how the document's UTF-8 is read.
        if source == "-":
            document = json.loads(sys.stdin.buffer.read())
        else:
            with open(source, "rb") as stream:
                document = json.loads(stream.read())
    except (OSError, ValueError) as error:
        sys.exit(f"{parser.prog}: {source}: {error}")
    if not isinstance(document, dict) or "pandoc-api-version" not in document:
        sys.exit(f"{parser.prog}: {source}: no pandoc-api-version in the document")

    if options.show:
        print(",".join(str(n) for n in document["pandoc-api-version"]))
        return
    document["pandoc-api-version"] = version

    separators = None if options.indent is not None else (",", ":")
    text = json.dumps(document, ensure_ascii=False, indent=options.indent, separators=separators)
    if options.indent is not None:
        text += "\n"
    target = arguments[1] if len(arguments) > 1 else "-"
    if target == "-":
        sys.stdout.buffer.write(text.encode("utf-8"))
    else:
        with open(target, "wb") as stream:
            stream.write(text.encode("utf-8"))


if __name__ == "__main__":
    main()
