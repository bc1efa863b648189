// Unicode 7.0.0 character data for path keys and for lowercasing, from constant tables in
// unicode_tables.cpp, which tools/generate_unicode_tables.js writes.
#pragma once

#include <cstdint>

namespace kestavorni {

// General_Category Lu, Ll, Lt, Lm or Lo.
bool isPathKeyStart(char32_t cp);

// General_Category Lu, Ll, Lt, Lm, Lo, Mn, Mc, Me, Nd, Nl or No.
bool isPathKeyContinue(char32_t cp);

// The Simple_Lowercase_Mapping of cp, or cp itself when it has none.
char32_t simpleLowercase(char32_t cp);

// What a lookup does over all code points, counted by the generator from the data itself rather
// than from the tables, so that a test can hold the tables to it.
struct UnicodeTableDigest {
  // Code points the lookup accepts, or that the mapping changes.
  std::uint32_t count;
  // The sum of those code points; for the mapping, of each code point times its mapped value.
  std::uint64_t sum;
};

extern const UnicodeTableDigest kPathKeyStartDigest;
extern const UnicodeTableDigest kPathKeyContinueDigest;
extern const UnicodeTableDigest kSimpleLowercaseDigest;

}  // namespace kestavorni
