#!/usr/bin/env python3
"""Makes benchmark documents: pandoc JSON for API 1.17 with ruby links in it.

    make_corpus.py [DIR] [--sizes paragraph,50KB,1MB,10MB,100MB] [--seed N]
                   [--kestavorni PATH | --no-check]

The prose comes from this machine: Markdown documentation under /usr/share/doc, manual pages
under /usr/share/man (read by pandoc's man reader) and, where installed, vim's Japanese and
Chinese tutors. Each source is converted with `pandoc -f markdown -t json` (or `-f man`),
mapped to the element shapes of API 1.17 and stamped [1,17,5,4]. About one word in fifty is
replaced by a ruby link, [READING](-BASE), taken from a small list of Japanese and Chinese words.
Without pandoc or without any source, a few built-in paragraphs stand in.

Sizes are decimal (1MB is 1,000,000 bytes) and approximate: blocks are added until the size is
reached, and the converted sources are repeated as often as needed. "paragraph" is a document
of one paragraph, for start-up time. Everything is deterministic for a given seed and the same
installed files.

DIR defaults to a new temporary folder. It receives SIZE.json for each size and manifest.json,
which lists the files with their sizes and numbers of ruby links. Each file is checked by
running kestavorni on it (format html, exit status 0 expected) unless --no-check is given.
"""

import argparse
import concurrent.futures
import glob
import gzip
import hashlib
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

API_VERSION = [1, 17, 5, 4]
SIZES = {"paragraph": 0, "50KB": 50_000, "1MB": 1_000_000, "10MB": 10_000_000,
         "100MB": 100_000_000}
DEFAULT_SIZES = list(SIZES)

# The converted sources are reused cyclically; this much distinct material is enough to keep
# the large documents from being one short text repeated.
POOL_LIMIT = 6_000_000

# (base, reading) pairs: Japanese words with their kana, Chinese words with their pinyin.
RUBY_WORDS = [
    ("漢字", "かんじ"), ("東京", "とうきょう"), ("日本語", "にほんご"), ("平仮名", "ひらがな"),
    ("片仮名", "かたかな"), ("振り仮名", "ふりがな"), ("読書", "どくしょ"), ("図書館", "としょかん"),
    ("電車", "でんしゃ"), ("新聞", "しんぶん"), ("天気", "てんき"), ("時計", "とけい"),
    ("言葉", "ことば"), ("文字", "もじ"), ("大阪", "おおさか"), ("京都", "きょうと"),
    ("富士山", "ふじさん"), ("桜", "さくら"), ("雪", "ゆき"), ("山田", "やまだ"),
    ("勉強", "べんきょう"), ("先生", "せんせい"), ("学校", "がっこう"), ("友達", "ともだち"),
    ("音楽", "おんがく"), ("写真", "しゃしん"), ("料理", "りょうり"), ("世界", "せかい"),
    ("汉字", "hànzì"), ("中文", "zhōngwén"), ("北京", "běijīng"), ("上海", "shànghǎi"),
    ("你好", "nǐhǎo"), ("谢谢", "xièxie"), ("朋友", "péngyou"), ("学生", "xuésheng"),
    ("老师", "lǎoshī"), ("电脑", "diànnǎo"), ("手机", "shǒujī"), ("音乐", "yīnyuè"),
    ("图书馆", "túshūguǎn"), ("天气", "tiānqì"), ("时间", "shíjiān"), ("语言", "yǔyán"),
    ("文字", "wénzì"), ("长城", "chángchéng"), ("熊猫", "xióngmāo"), ("茶", "chá"),
]

FALLBACK_PROSE = """\
The filter reads a document tree as JSON on its standard input and writes the tree back on
its standard output. Between the two it looks at every link, and a link whose text is a single
word and whose target begins with a hyphen becomes a ruby annotation.

Ruby annotations are small readings set beside the base text. They are common in Japanese
books for children and learners, where the kana reading of a rare character is printed above
it, and in Chinese textbooks, where pinyin with its tone marks plays the same part.

A long document is mostly ordinary prose: paragraphs of words and spaces, some emphasis, a
few headers and lists, code samples and the odd table. The filter has to carry all of it
through unchanged, so its speed is mostly the speed of reading and writing the tree.

東京の図書館で日本語の本を読みました。漢字の読み方が分からない時は、振り仮名が役に立ちます。

我们在北京的图书馆里学习中文。汉字的读音可以用拼音写在上面。
"""

SKIP_LINK = object()  # marker: do not put ruby links inside this inline's content


# --- sources -------------------------------------------------------------------------------

def read_text(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rb") as handle:
        data = handle.read()
    return data.decode("utf-8", errors="replace")


def find_sources(seed):
    """Ordered list of (reader, path): a fixed interleaving of the kinds of prose found."""
    markdown = sorted(p for p in glob.glob("/usr/share/doc/**/*.md*", recursive=True)
                      if p.endswith((".md", ".md.gz")) and os.path.isfile(p)
                      and 2_000 <= os.path.getsize(p) <= 400_000)
    manuals = sorted(p for p in glob.glob("/usr/share/man/man[158]/*.gz")
                     if 3_000 <= os.path.getsize(p) <= 200_000)
    tutors = [p for p in ("/usr/share/vim/vim90/tutor/tutor.ja.utf-8",
                          "/usr/share/vim/vim90/tutor/tutor.zh_cn.utf-8",
                          "/usr/share/vim/vim90/tutor/tutor.zh_tw.utf-8")
              if os.path.isfile(p)]
    if not tutors:
        tutors = sorted(glob.glob("/usr/share/vim/vim*/tutor/tutor.ja.utf-8")
                        + glob.glob("/usr/share/vim/vim*/tutor/tutor.zh*.utf-8"))
    # Ordered by a seeded hash of the path rather than shuffled, so that a package installed
    # or removed later moves only its own files in the order, not everyone's.
    def key(path):
        return hashlib.sha256(f"{seed}:{path}".encode("utf-8")).digest()

    markdown.sort(key=key, reverse=True)  # taken from the end
    manuals = sorted(manuals, key=key)[:200]
    manuals.reverse()
    order = []
    # Markdown first and most, a manual page after every second file, a tutor every fourth round.
    round_number = 0
    while markdown or manuals or tutors:
        for _ in range(2):
            if markdown:
                order.append(("markdown", markdown.pop()))
        if manuals:
            order.append(("man", manuals.pop()))
        if tutors and (round_number % 4 == 1 or not (markdown or manuals)):
            order.append(("markdown", tutors.pop(0)))
        round_number += 1
    return order


def convert(pandoc, reader, path):
    """The source as pandoc's JSON (a dict), or None where pandoc cannot read it."""
    try:
        text = read_text(path)
    except OSError:
        return None
    try:
        done = subprocess.run([pandoc, "-f", reader, "-t", "json"], input=text.encode("utf-8"),
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120)
    except (OSError, subprocess.TimeoutExpired):
        return None
    if done.returncode != 0:
        return None
    try:
        return json.loads(done.stdout)
    except ValueError:
        return None


def fallback_blocks():
    blocks = []
    for paragraph in FALLBACK_PROSE.split("\n\n"):
        inlines = []
        for number, line in enumerate(paragraph.strip().split("\n")):
            if number:
                inlines.append({"t": "SoftBreak"})
            for index, word in enumerate(line.split()):
                if index:
                    inlines.append({"t": "Space"})
                inlines.append({"t": "Str", "c": word})
        blocks.append({"t": "Para", "c": inlines})
    return blocks


# --- mapping to API 1.17 -------------------------------------------------------------------

INLINE_CONTAINERS = {"Emph", "Strong", "Strikeout", "Superscript", "Subscript", "SmallCaps"}
QUOTE_TYPES = {"SingleQuote", "DoubleQuote"}
MATH_TYPES = {"DisplayMath", "InlineMath"}
CITATION_MODES = {"AuthorInText", "SuppressAuthor", "NormalCitation"}
NUMBER_STYLES = {"DefaultStyle", "Example", "Decimal", "LowerRoman", "UpperRoman", "LowerAlpha",
                 "UpperAlpha"}
NUMBER_DELIMS = {"DefaultDelim", "Period", "OneParen", "TwoParens"}


def is_text(value):
    return isinstance(value, str)


def attr(value):
    if (isinstance(value, list) and len(value) == 3 and is_text(value[0])
            and isinstance(value[1], list) and isinstance(value[2], list)):
        return [value[0], [c for c in value[1] if is_text(c)],
                [[k, v] for k, v in (p for p in value[2] if isinstance(p, list) and len(p) == 2)
                 if is_text(k) and is_text(v)]]
    return ["", [], []]


def tag(value, allowed, default):
    if isinstance(value, dict) and value.get("t") in allowed:
        return {"t": value["t"]}
    return {"t": default}


def inlines(values):
    out = []
    for value in values if isinstance(values, list) else []:
        out.extend(inline(value))
    return out


def blocks(values):
    out = []
    for value in values if isinstance(values, list) else []:
        out.extend(block(value))
    return out


def inline(value):
    """A list of 1.17 inlines standing for one inline of a newer API."""
    if not isinstance(value, dict):
        return []
    t, c = value.get("t"), value.get("c")
    if t == "Str" and is_text(c):
        return [{"t": "Str", "c": c}]
    if t in ("Space", "SoftBreak", "LineBreak"):
        return [{"t": t}]
    if t in INLINE_CONTAINERS:
        return [{"t": t, "c": inlines(c)}]
    if t == "Underline":
        return [{"t": "Emph", "c": inlines(c)}]
    if t == "Quoted" and isinstance(c, list) and len(c) == 2:
        return [{"t": "Quoted", "c": [tag(c[0], QUOTE_TYPES, "DoubleQuote"), inlines(c[1])]}]
    if t == "Cite" and isinstance(c, list) and len(c) == 2:
        citations = []
        for item in c[0] if isinstance(c[0], list) else []:
            if not isinstance(item, dict):
                continue
            citations.append({
                "citationId": item.get("citationId") if is_text(item.get("citationId")) else "",
                "citationPrefix": inlines(item.get("citationPrefix")),
                "citationSuffix": inlines(item.get("citationSuffix")),
                "citationMode": tag(item.get("citationMode"), CITATION_MODES, "NormalCitation"),
                "citationNoteNum": int(item.get("citationNoteNum") or 0),
                "citationHash": int(item.get("citationHash") or 0),
            })
        return [{"t": "Cite", "c": [citations, inlines(c[1])]}]
    if t == "Code" and isinstance(c, list) and len(c) == 2 and is_text(c[1]):
        return [{"t": "Code", "c": [attr(c[0]), c[1]]}]
    if t == "Math" and isinstance(c, list) and len(c) == 2 and is_text(c[1]):
        return [{"t": "Math", "c": [tag(c[0], MATH_TYPES, "InlineMath"), c[1]]}]
    if t == "RawInline" and isinstance(c, list) and len(c) == 2 and is_text(c[0]) and is_text(c[1]):
        return [{"t": "RawInline", "c": [c[0], c[1]]}]
    if t in ("Link", "Image") and isinstance(c, list) and len(c) == 3:
        target = c[2] if isinstance(c[2], list) and len(c[2]) == 2 else ["", ""]
        url = target[0] if is_text(target[0]) else ""
        title = target[1] if is_text(target[1]) else ""
        return [{"t": t, "c": [attr(c[0]), inlines(c[1]), [url, title]]}]
    if t == "Note":
        return [{"t": "Note", "c": blocks(c)}]
    if t == "Span" and isinstance(c, list) and len(c) == 2:
        return [{"t": "Span", "c": [attr(c[0]), inlines(c[1])]}]
    return []  # an inline that API 1.17 has no counterpart for


def block(value):
    """A list of 1.17 blocks standing for one block of a newer API."""
    if not isinstance(value, dict):
        return []
    t, c = value.get("t"), value.get("c")
    if t in ("Plain", "Para"):
        return [{"t": t, "c": inlines(c)}]
    if t == "LineBlock":
        return [{"t": "LineBlock", "c": [inlines(line) for line in c if isinstance(line, list)]}]
    if t == "CodeBlock" and isinstance(c, list) and len(c) == 2 and is_text(c[1]):
        return [{"t": "CodeBlock", "c": [attr(c[0]), c[1]]}]
    if t == "RawBlock" and isinstance(c, list) and len(c) == 2 and is_text(c[0]) and is_text(c[1]):
        return [{"t": "RawBlock", "c": [c[0], c[1]]}]
    if t == "BlockQuote":
        return [{"t": "BlockQuote", "c": blocks(c)}]
    if t == "OrderedList" and isinstance(c, list) and len(c) == 2:
        numbering = c[0] if isinstance(c[0], list) else []
        start, style, delim = (numbering + [1, None, None])[:3]
        attributes = [start if isinstance(start, int) else 1,
                      tag(style, NUMBER_STYLES, "DefaultStyle"),
                      tag(delim, NUMBER_DELIMS, "DefaultDelim")]
        return [{"t": "OrderedList", "c": [attributes, [blocks(item) for item in c[1]]]}]
    if t == "BulletList":
        return [{"t": "BulletList", "c": [blocks(item) for item in c if isinstance(item, list)]}]
    if t == "DefinitionList":
        items = []
        for item in c if isinstance(c, list) else []:
            if isinstance(item, list) and len(item) == 2:
                definitions = [blocks(d) for d in item[1] if isinstance(d, list)]
                items.append([inlines(item[0]), definitions])
        return [{"t": "DefinitionList", "c": items}]
    if t == "Header" and isinstance(c, list) and len(c) == 3 and isinstance(c[0], int):
        return [{"t": "Header", "c": [c[0], attr(c[1]), inlines(c[2])]}]
    if t == "HorizontalRule":
        return [{"t": "HorizontalRule"}]
    if t == "Div" and isinstance(c, list) and len(c) == 2:
        return [{"t": "Div", "c": [attr(c[0]), blocks(c[1])]}]
    if t == "Table":
        # The table model changed after 1.17; keep the caption's text as a paragraph.
        caption = c[1] if isinstance(c, list) and len(c) == 6 else None
        text = []
        if isinstance(caption, list) and len(caption) == 2:
            for part in blocks(caption[1]):
                if part["t"] in ("Plain", "Para"):
                    text.extend(part["c"])
        return [{"t": "Para", "c": text}] if text else []
    if t == "Figure" and isinstance(c, list) and len(c) == 3:
        return blocks(c[2])
    return []  # Null, and blocks that API 1.17 has no counterpart for


def meta_value(value):
    if not isinstance(value, dict):
        return None
    t, c = value.get("t"), value.get("c")
    if t == "MetaMap" and isinstance(c, dict):
        return {"t": t, "c": {k: v for k, v in ((k, meta_value(v)) for k, v in c.items()) if v}}
    if t == "MetaList" and isinstance(c, list):
        return {"t": t, "c": [v for v in (meta_value(v) for v in c) if v]}
    if t == "MetaBool" and isinstance(c, bool):
        return {"t": t, "c": c}
    if t == "MetaString" and is_text(c):
        return {"t": t, "c": c}
    if t == "MetaInlines":
        return {"t": t, "c": inlines(c)}
    if t == "MetaBlocks":
        return {"t": t, "c": blocks(c)}
    return None


# --- ruby links ----------------------------------------------------------------------------

class RubySprinkler:
    """Replaces about one Str in fifty by a ruby link."""

    def __init__(self, rng):
        self.rng = rng
        self.countdown = rng.randint(30, 70)

    def ruby_link(self):
        base, reading = self.rng.choice(RUBY_WORDS)
        return {"t": "Link", "c": [["", [], []], [{"t": "Str", "c": reading}], ["-" + base, ""]]}

    def inlines(self, values):
        for index, value in enumerate(values):
            t = value["t"]
            if t == "Str":
                self.countdown -= 1
                if self.countdown <= 0:
                    values[index] = self.ruby_link()
                    self.countdown = self.rng.randint(30, 70)
            elif t in INLINE_CONTAINERS:
                self.inlines(value["c"])
            elif t in ("Quoted", "Span"):
                self.inlines(value["c"][1])
            elif t == "Note":
                self.blocks(value["c"])
            # Link, Image and Cite text, code and math are left alone.

    def blocks(self, values):
        for value in values:
            t, c = value["t"], value.get("c")
            if t in ("Plain", "Para"):
                self.inlines(c)
            elif t == "LineBlock":
                for line in c:
                    self.inlines(line)
            elif t == "Header":
                self.inlines(c[2])
            elif t in ("BlockQuote",):
                self.blocks(c)
            elif t == "Div":
                self.blocks(c[1])
            elif t == "BulletList":
                for item in c:
                    self.blocks(item)
            elif t == "OrderedList":
                for item in c[1]:
                    self.blocks(item)
            elif t == "DefinitionList":
                for term, definitions in c:
                    self.inlines(term)
                    for definition in definitions:
                        self.blocks(definition)


# Counts the ruby links the sprinkler makes: no attributes, one Str, a target with a hyphen.
RUBY_LINK = re.compile(rb'\{"t":"Link","c":\[\["",\[\],\[\]\],'
                       rb'\[\{"t":"Str","c":"(?:[^"\\]|\\.)*"\}\],\["-')


def count_ruby_links(data):
    return len(RUBY_LINK.findall(data))


# --- documents -----------------------------------------------------------------------------

def dump(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def build_pool(pandoc, rng, seed, limit, quiet):
    """Blocks of the converted sources, each as compact 1.17 JSON (bytes), in a fixed order."""
    sprinkler = RubySprinkler(rng)
    pool, total, used = [], 0, []
    sources = find_sources(seed) if pandoc else []
    batch = max(4, min(16, os.cpu_count() or 4))
    with concurrent.futures.ThreadPoolExecutor(max_workers=batch) as pool_runner:
        for start in range(0, len(sources), batch):
            if total >= limit:
                break
            chunk = sources[start:start + batch]
            results = pool_runner.map(lambda s: convert(pandoc, s[0], s[1]), chunk)
            for (reader, path), document in zip(chunk, results):
                if total >= limit or not isinstance(document, dict):
                    continue
                converted = blocks(document.get("blocks"))
                if not converted:
                    continue
                sprinkler.blocks(converted)
                for item in converted:
                    text = dump(item).encode("utf-8")
                    pool.append(text)
                    total += len(text) + 1
                used.append(path)
    if not pool:
        converted = fallback_blocks()
        sprinkler.blocks(converted)
        pool = [dump(item).encode("utf-8") for item in converted]
        used.append("(built-in prose)")
    if not quiet:
        print(f"make_corpus: {len(used)} sources, {len(pool)} blocks, {total:,} bytes of blocks",
              file=sys.stderr)
    return pool, used


def one_paragraph(pool, rng):
    candidates = [b for b in pool if b.startswith(b'{"t":"Para"')
                  and 40 <= b.count(b'{"t":"Space"}') <= 120]
    with_ruby = [b for b in candidates if count_ruby_links(b)]
    choice = (with_ruby or candidates or [None])[0]
    if choice is None:
        paragraph = fallback_blocks()[0]
    else:
        paragraph = json.loads(choice)
    if not count_ruby_links(dump(paragraph).encode("utf-8")):
        strs = [i for i, v in enumerate(paragraph["c"]) if v["t"] == "Str"]
        paragraph["c"][strs[len(strs) // 2]] = RubySprinkler(rng).ruby_link()
    return [dump(paragraph).encode("utf-8")]


def write_document(path, block_list):
    meta = {"title": {"t": "MetaInlines", "c": [
        {"t": "Str", "c": "Benchmark"}, {"t": "Space"}, {"t": "Str", "c": "document"},
        {"t": "Space"}, {"t": "Str", "c": "with"}, {"t": "Space"},
        {"t": "Link", "c": [["", [], []], [{"t": "Str", "c": "ふりがな"}], ["-振り仮名", ""]]}]}}
    head = ('{"pandoc-api-version":' + dump(API_VERSION) + ',"meta":' + dump(meta)
            + ',"blocks":[').encode("utf-8")
    links = 1
    with open(path, "wb") as out:
        out.write(head)
        for index, item in enumerate(block_list):
            if index:
                out.write(b",")
            out.write(item)
            links += count_ruby_links(item)
        out.write(b"]}")
    return links


def blocks_for(pool, size):
    """Blocks from the start of the pool, repeated as needed, until about SIZE bytes."""
    chosen, total, index = [], 0, 0
    while total < size:
        item = pool[index % len(pool)]
        chosen.append(item)
        total += len(item) + 1
        index += 1
    return chosen


def check(kestavorni, path):
    with open(path, "rb") as source:
        done = subprocess.run([kestavorni, "html"], stdin=source, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE)
    if done.returncode != 0:
        message = done.stderr.decode("utf-8", errors="replace").strip()
        raise SystemExit(f"make_corpus: kestavorni rejected {path} (status {done.returncode}): "
                         f"{message}")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="Make benchmark documents for kestavorni.")
    parser.add_argument("folder", nargs="?", help="where to write (default: a new temp folder)")
    parser.add_argument("--sizes", default=",".join(DEFAULT_SIZES),
                        help="comma-separated, from: " + ", ".join(SIZES))
    parser.add_argument("--seed", type=int, default=1705, help="random seed (default 1705)")
    parser.add_argument("--pandoc", default=shutil.which("pandoc"), help="pandoc to convert with")
    parser.add_argument("--kestavorni",
                        default=os.path.join(here, "..", "build", "default", "kestavorni"),
                        help="binary to check the documents with")
    parser.add_argument("--no-check", action="store_true", help="do not run kestavorni on them")
    parser.add_argument("--quiet", action="store_true")
    options = parser.parse_args()

    sizes = [s.strip() for s in options.sizes.split(",") if s.strip()]
    for size in sizes:
        if size not in SIZES:
            parser.error(f"unknown size {size!r}; known: {', '.join(SIZES)}")
    if not options.no_check and not os.access(options.kestavorni, os.X_OK):
        parser.error(f"no kestavorni at {options.kestavorni}: build it, give --kestavorni "
                     "or --no-check")
    folder = options.folder or tempfile.mkdtemp(prefix="kestavorni-corpus-")
    os.makedirs(folder, exist_ok=True)

    rng = random.Random(options.seed)
    largest = max(SIZES[s] for s in sizes)
    limit = min(POOL_LIMIT, max(largest, 1_000_000))
    pool, sources = build_pool(options.pandoc, rng, options.seed, limit, options.quiet)
    manifest = {"pandoc-api-version": API_VERSION, "seed": options.seed,
                "sources": sources, "files": []}
    for size in sizes:
        chosen = one_paragraph(pool, rng) if size == "paragraph" else blocks_for(pool, SIZES[size])
        path = os.path.join(folder, size + ".json")
        links = write_document(path, chosen)
        if not options.no_check:
            check(options.kestavorni, path)
        entry = {"size": size, "file": path, "bytes": os.path.getsize(path), "ruby_links": links}
        manifest["files"].append(entry)
        if not options.quiet:
            print(f"make_corpus: {path}: {entry['bytes']:,} bytes, {links:,} ruby links",
                  file=sys.stderr)
    with open(os.path.join(folder, "manifest.json"), "w", encoding="utf-8") as out:
        json.dump(manifest, out, ensure_ascii=False, indent=1)
    print(folder)


if __name__ == "__main__":
    main()
