#!/usr/bin/env python3
"""Yardstick: the ruby-link rewriting written with pandocfilters.

    ruby_filter.py FORMAT < in.json > out.json

A Link whose text is one Str and whose URL starts with "-" becomes raw HTML ruby for html,
\\ruby{BASE}{ANNOTATION} for latex, and the annotation alone for any other format.
"""

from pandocfilters import RawInline, Str, toJSONFilter


def ruby(key, value, format, meta):
    if key != "Link":
        return None
    _, text, (url, _) = value
    if len(text) != 1 or text[0]["t"] != "Str" or not url.startswith("-"):
        return None
    base, annotation = url[1:], text[0]["c"]
    format = format.lower()
    if format == "html":
        return RawInline("html", f"<ruby>{base}<rp>(</rp><rt>{annotation}</rt><rp>)</rp></ruby>")
    if format == "latex":
        return RawInline("latex", f"\\ruby{{{base}}}{{{annotation}}}")
    return Str(annotation)


if __name__ == "__main__":
    toJSONFilter(ruby)
