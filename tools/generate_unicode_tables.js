#!/usr/bin/env node
// Writes src/json/unicode_tables.cpp: the Unicode 7.0.0 tables behind path keys and lowercasing.
//
// Regenerate, from the repository root, with:
//
//   node tools/generate_unicode_tables.js
//
// The data comes from the npm package unicode-7.0.0 at version 0.7.5, which the script installs
// with npm into a temporary folder and removes afterwards. To use a copy already on disk, pass its
// folder: node tools/generate_unicode_tables.js --package-dir DIR/node_modules/unicode-7.0.0
//
// The counts it prints to stdout are the ones written into the file for the tests.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const PACKAGE_NAME = 'unicode-7.0.0';
const PACKAGE_VERSION = '0.7.5';
const MAX_CODE_POINT = 0x10ffff;
const OUTPUT = path.join(__dirname, '..', 'src', 'json', 'unicode_tables.cpp');

const START_CATEGORIES = [
  'Uppercase_Letter', // Lu
  'Lowercase_Letter', // Ll
  'Titlecase_Letter', // Lt
  'Modifier_Letter', // Lm
  'Other_Letter', // Lo
];
const CONTINUE_CATEGORIES = START_CATEGORIES.concat([
  'Nonspacing_Mark', // Mn
  'Spacing_Mark', // Mc
  'Enclosing_Mark', // Me
  'Decimal_Number', // Nd
  'Letter_Number', // Nl
  'Other_Number', // No
]);

function fail(message) {
  throw new Error(message);
}

function parseArguments(argv) {
  const options = {packageDir: null};
  for (let i = 0; i < argv.length; ++i) {
    if (argv[i] === '--package-dir' && i + 1 < argv.length) {
      options.packageDir = path.resolve(argv[++i]);
    } else {
      fail(`unknown argument ${argv[i]}; the only option is --package-dir DIR`);
    }
  }
  return options;
}

function installPackage(prefix) {
  // npm's chatter goes to stderr so that stdout carries only the counts.
  childProcess.execFileSync(
      'npm',
      ['install', '--no-save', '--no-audit', '--no-fund', '--prefix', prefix,
       `${PACKAGE_NAME}@${PACKAGE_VERSION}`],
      {stdio: ['ignore', process.stderr, process.stderr]});
  return path.join(prefix, 'node_modules', PACKAGE_NAME);
}

function loadData(packageDir) {
  const manifest = JSON.parse(fs.readFileSync(path.join(packageDir, 'package.json'), 'utf8'));
  if (manifest.name !== PACKAGE_NAME || manifest.version !== PACKAGE_VERSION) {
    fail(`expected ${PACKAGE_NAME}@${PACKAGE_VERSION}, found ${manifest.name}@${manifest.version}`);
  }
  const load = (relative) => require(path.join(packageDir, relative));
  return {
    categoryOf: load('General_Category'),
    categoryCodePoints: (name) => load(`General_Category/${name}/code-points.js`),
    changesWhenLowercased: load('Binary_Property/Changes_When_Lowercased/code-points.js'),
    commonFolding: load('Case_Folding/C/code-points.js'),
    simpleFolding: load('Case_Folding/S/code-points.js'),
    turkicFolding: load('Case_Folding/T/code-points.js'),
  };
}

function sameMembers(a, b) {
  if (a.size !== b.size) return false;
  for (const x of a) {
    if (!b.has(x)) return false;
  }
  return true;
}

// The code points whose general category is one of `categories`, checked against the package's
// per-category lists and, for whole groups like Letter, its group lists too.
function codePointsInCategories(data, categories, groups) {
  if (data.categoryOf.size !== MAX_CODE_POINT + 1) {
    fail(`General_Category covers ${data.categoryOf.size} code points`);
  }
  const wanted = new Set(categories);
  const members = new Set();
  for (const [cp, category] of data.categoryOf) {
    if (wanted.has(category)) members.add(cp);
  }
  const listed = new Set();
  for (const category of categories) {
    const codePoints = data.categoryCodePoints(category);
    if (codePoints.length === 0) fail(`no code points listed for ${category}`);
    for (const cp of codePoints) listed.add(cp);
  }
  if (!sameMembers(members, listed)) fail(`category lists disagree for ${categories.join(', ')}`);
  const grouped = new Set();
  for (const group of groups) {
    for (const cp of data.categoryCodePoints(group)) grouped.add(cp);
  }
  if (!sameMembers(members, grouped)) fail(`group lists disagree for ${groups.join(', ')}`);
  return members;
}

// The package carries no lowercase mapping itself, so it is rebuilt from case folding. A simple
// fold (status C or S) is the simple lowercase mapping of every character that changes when
// lowercased; characters that fold without changing when lowercased (like U+00B5, U+017F, U+03C2
// and U+0345) keep themselves. The one character that changes yet has no simple fold is U+0130,
// whose fold is the full i + combining dot; its simple lowercase is the plain i of its Turkic fold.
function simpleLowercaseMapping(data) {
  const mapping = new Map();
  const unfolded = [];
  for (const cp of data.changesWhenLowercased) {
    const target = data.simpleFolding.has(cp) ? data.simpleFolding.get(cp)
                                              : data.commonFolding.get(cp);
    if (target === undefined) {
      unfolded.push(cp);
    } else {
      mapping.set(cp, target);
    }
  }
  if (unfolded.length !== 1 || unfolded[0] !== 0x130 || data.turkicFolding.get(0x130) !== 0x69) {
    fail(`unexpected characters without a simple fold: ${unfolded.map(hex).join(' ')}`);
  }
  mapping.set(0x130, 0x69);
  for (const [cp, target] of mapping) {
    if (target === cp) fail(`${hex(cp)} changes when lowercased but maps to itself`);
    if (mapping.has(target)) fail(`${hex(cp)} maps to ${hex(target)}, which maps on again`);
    if (data.categoryOf.get(target) === 'Unassigned') fail(`${hex(cp)} maps to unassigned`);
  }
  return mapping;
}

// Sorted, merged {first, last} ranges covering exactly `members`.
function toRanges(members) {
  const sorted = Array.from(members).sort((a, b) => a - b);
  const ranges = [];
  for (const cp of sorted) {
    const last = ranges[ranges.length - 1];
    if (last && last.last + 1 === cp) {
      last.last = cp;
    } else {
      ranges.push({first: cp, last: cp});
    }
  }
  return ranges;
}

// Sorted {first, last, delta, stride} ranges: every stride-th code point from first to last maps
// to itself plus delta, and no other code point in the range has a mapping. Case pairs mostly
// come as runs of consecutive capitals or as alternating capital and small letters, which is why
// strides of 1 and 2 cover the table.
function toMappingRanges(mapping) {
  const sources = Array.from(mapping.keys()).sort((a, b) => a - b);
  const deltaOf = (cp) => (mapping.has(cp) ? mapping.get(cp) - cp : undefined);
  const ranges = [];
  let i = 0;
  while (i < sources.length) {
    const first = sources[i];
    const delta = deltaOf(first);
    let stride = 1;
    if (deltaOf(first + 1) === undefined && deltaOf(first + 2) === delta) {
      stride = 2;
    }
    let last = first;
    ++i;
    while (i < sources.length && sources[i] === last + stride && deltaOf(sources[i]) === delta &&
           (stride === 1 || deltaOf(last + 1) === undefined)) {
      last = sources[i];
      ++i;
    }
    ranges.push({first, last, delta, stride: first === last ? 1 : stride});
  }
  return ranges;
}

// Replays the ranges over every code point, so a merging bug cannot reach the file.
function checkRanges(ranges, members) {
  let covered = 0;
  for (const r of ranges) covered += r.last - r.first + 1;
  if (covered !== members.size) fail('ranges cover the wrong number of code points');
  for (const r of ranges) {
    for (let cp = r.first; cp <= r.last; ++cp) {
      if (!members.has(cp)) fail(`range holds ${hex(cp)}, which is not a member`);
    }
  }
}

function checkMappingRanges(ranges, mapping) {
  let count = 0;
  for (let k = 0; k < ranges.length; ++k) {
    const r = ranges[k];
    if (k > 0 && ranges[k - 1].last >= r.first) fail(`mapping ranges overlap at ${hex(r.first)}`);
    for (let cp = r.first; cp <= r.last; ++cp) {
      const onStride = (cp - r.first) % r.stride === 0;
      const expected = onStride ? cp + r.delta : undefined;
      if (mapping.get(cp) !== expected) fail(`mapping range is wrong at ${hex(cp)}`);
      if (onStride) ++count;
    }
  }
  if (count !== mapping.size) fail('mapping ranges cover the wrong number of code points');
}

function hex(cp) {
  return '0x' + cp.toString(16).toUpperCase().padStart(4, '0');
}

function sum(values) {
  let total = 0;
  for (const v of values) total += v;
  if (!Number.isSafeInteger(total)) fail('digest sum is too large to be exact');
  return total;
}

// Packs brace items into lines of at most 100 columns.
function packLines(items) {
  const lines = [];
  let line = '   ';
  for (const item of items) {
    const piece = ` ${item},`;
    if (line.length + piece.length > 100) {
      lines.push(line);
      line = '   ';
    }
    line += piece;
  }
  if (line.trim() !== '') lines.push(line);
  return lines.join('\n');
}

function rangeTable(name, comment, ranges) {
  const items = ranges.map((r) => `{${hex(r.first)}, ${hex(r.last)}}`);
  return `// ${comment}\nstatic constexpr CodePointRange ${name}[] = {\n${packLines(items)}\n};\n`;
}

function mappingTable(name, comment, ranges) {
  const items = ranges.map((r) => `{${hex(r.first)}, ${hex(r.last)}, ${r.delta}, ${r.stride}}`);
  return `// ${comment}\nstatic constexpr MappingRange ${name}[] = {\n${packLines(items)}\n};\n`;
}

function digest(name, count, total) {
  return `constexpr UnicodeTableDigest ${name} = {${count}, ${total}};\n`;
}

function render(start, cont, lowercase) {
  return `// Generated by tools/generate_unicode_tables.js from the npm package unicode-7.0.0 (0.7.5),
// which holds the Unicode 7.0.0 data. Do not edit by hand: change the script and run it again.
#include "json/unicode_tables.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace kestavorni {

namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// Every stride-th code point from first to last maps to itself plus delta; the ones in between
// have no mapping.
struct MappingRange {
  char32_t first;
  char32_t last;
  std::int32_t delta;
  std::uint32_t stride;
};

// The lookups below rely on this order; checking it here makes a bad table fail to compile.
template <typename Range, std::size_t N>
constexpr bool sortedAndApart(const Range (&ranges)[N], bool merged) {
  for (std::size_t i = 0; i < N; ++i) {
    if (ranges[i].first > ranges[i].last) return false;
    if (i > 0 && ranges[i - 1].last + (merged ? 1 : 0) >= ranges[i].first) return false;
  }
  return true;
}

// The last range starting at or before cp, or end when there is none.
template <typename Range, std::size_t N>
const Range* findRange(const Range (&ranges)[N], char32_t cp) {
  const Range* next = std::upper_bound(std::begin(ranges), std::end(ranges), cp,
                                       [](char32_t c, const Range& r) { return c < r.first; });
  return next == std::begin(ranges) ? std::end(ranges) : std::prev(next);
}

template <std::size_t N>
bool inRanges(const CodePointRange (&ranges)[N], char32_t cp) {
  const CodePointRange* range = findRange(ranges, cp);
  return range != std::end(ranges) && cp <= range->last;
}

bool isAsciiLetter(char32_t cp) {
  return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
}

}  // namespace

// clang-format off
${rangeTable('kPathKeyStartRanges', 'General_Category Lu, Ll, Lt, Lm, Lo.', start.ranges)}
${rangeTable('kPathKeyContinueRanges',
             'General_Category Lu, Ll, Lt, Lm, Lo, Mn, Mc, Me, Nd, Nl, No.', cont.ranges)}
${mappingTable('kSimpleLowercaseRanges', 'Simple_Lowercase_Mapping.', lowercase.ranges)
      .trimEnd()}
// clang-format on

static_assert(sortedAndApart(kPathKeyStartRanges, true));
static_assert(sortedAndApart(kPathKeyContinueRanges, true));
static_assert(sortedAndApart(kSimpleLowercaseRanges, false));

${digest('kPathKeyStartDigest', start.members.size, sum(start.members))}${
      digest('kPathKeyContinueDigest', cont.members.size, sum(cont.members))}${
      digest('kSimpleLowercaseDigest', lowercase.mapping.size,
             sum(Array.from(lowercase.mapping, ([cp, target]) => cp * target)))}
bool isPathKeyStart(char32_t cp) {
  if (cp < 0x80) return isAsciiLetter(cp);
  return inRanges(kPathKeyStartRanges, cp);
}

bool isPathKeyContinue(char32_t cp) {
  if (cp < 0x80) return isAsciiLetter(cp) || (cp >= '0' && cp <= '9');
  return inRanges(kPathKeyContinueRanges, cp);
}

char32_t simpleLowercase(char32_t cp) {
  if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp;
  const MappingRange* range = findRange(kSimpleLowercaseRanges, cp);
  if (range == std::end(kSimpleLowercaseRanges) || cp > range->last ||
      (cp - range->first) % range->stride != 0) {
    return cp;
  }
  return static_cast<char32_t>(static_cast<std::int32_t>(cp) + range->delta);
}

}  // namespace kestavorni
`;
}

function main() {
  const options = parseArguments(process.argv.slice(2));
  let tempDir = null;
  try {
    let packageDir = options.packageDir;
    if (packageDir === null) {
      tempDir = fs.mkdtempSync(path.join(os.tmpdir(), 'unicode-tables-'));
      packageDir = installPackage(tempDir);
    }
    const data = loadData(packageDir);

    const startMembers = codePointsInCategories(data, START_CATEGORIES, ['Letter']);
    const continueMembers =
        codePointsInCategories(data, CONTINUE_CATEGORIES, ['Letter', 'Mark', 'Number']);
    const mapping = simpleLowercaseMapping(data);

    const start = {members: startMembers, ranges: toRanges(startMembers)};
    const cont = {members: continueMembers, ranges: toRanges(continueMembers)};
    const lowercase = {mapping, ranges: toMappingRanges(mapping)};
    checkRanges(start.ranges, start.members);
    checkRanges(cont.ranges, cont.members);
    checkMappingRanges(lowercase.ranges, lowercase.mapping);

    fs.writeFileSync(OUTPUT, render(start, cont, lowercase));
    console.log(`path key start: ${start.members.size} code points in ${start.ranges.length} ranges`);
    console.log(
        `path key continue: ${cont.members.size} code points in ${cont.ranges.length} ranges`);
    console.log(`simple lowercase: ${mapping.size} code points in ${lowercase.ranges.length} ranges`);
  } finally {
    if (tempDir !== null) fs.rmSync(tempDir, {recursive: true, force: true});
  }
}

main();
