#include "json/unicode_tables.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

namespace kestavorni {
namespace {

constexpr char32_t kLastCodePoint = 0x10FFFF;

std::string hex(char32_t cp) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(cp));
  return buffer;
}

struct CategoryCase {
  char32_t cp;
  bool start;
  bool cont;
};

TEST(UnicodeTables, PathKeyCategories) {
  const CategoryCase cases[] = {
      {U'a', true, true},         // Ll
      {U'Z', true, true},         // Lu
      {0x00E9, true, true},       // Ll, é
      {0x6807, true, true},       // Lo, 标
      {0x00AA, true, true},       // Lo, the first letter above ASCII
      {0x01C5, true, true},       // Lt
      {0x02B0, true, true},       // Lm
      {0x13A0, true, true},       // Lo: Cherokee is not cased yet in 7.0
      {0x10400, true, true},      // Lu, outside the BMP
      {0x20000, true, true},      // Lo, first of CJK extension B
      {0x2B81D, true, true},      // Lo, last of CJK extension D
      {0x0301, false, true},      // Mn
      {0x0903, false, true},      // Mc
      {0x20DD, false, true},      // Me
      {0x0661, false, true},      // Nd, ARABIC-INDIC DIGIT ONE
      {U'2', false, true},        // Nd
      {U'0', false, true},        // Nd
      {U'9', false, true},        // Nd
      {0x2160, false, true},      // Nl
      {0x00B2, false, true},      // No
      {U'_', false, false},       // Pc
      {U'-', false, false},       // Pd
      {U' ', false, false},       // Zs
      {0x00A0, false, false},     // Zs
      {0x0000, false, false},     // Cc
      {0x007F, false, false},     // Cc
      {0x200D, false, false},     // Cf
      {0xD800, false, false},     // Cs
      {0xE000, false, false},     // Co
      {0x08B3, false, false},     // unassigned in 7.0, a letter from 8.0 on
      {0x1F6D1, false, false},    // unassigned in 7.0, a symbol from 9.0 on
      {0x2B81E, false, false},    // unassigned in 7.0
      {0x10FFFF, false, false},   // noncharacter
      {0x110000, false, false},   // past the last code point
      {0xFFFFFFFF, false, false}  // far past it
  };
  for (const CategoryCase& c : cases) {
    EXPECT_EQ(isPathKeyStart(c.cp), c.start) << hex(c.cp);
    EXPECT_EQ(isPathKeyContinue(c.cp), c.cont) << hex(c.cp);
  }
}

TEST(UnicodeTables, SimpleLowercase) {
  // Notable neighbours: U+00D7 sits among the Latin-1 capitals, U+03A2 is a gap among the Greek
  // ones, U+03C2, U+00B5 and U+0345 fold to other letters yet have no lowercase, U+0130 lowercases
  // to a plain i, and Cherokee (U+13A0) is not cased yet in 7.0.
  const std::pair<char32_t, char32_t> cases[] = {
      {U'A', U'a'},         {U'Z', U'z'},       {U'a', U'a'},       {U'1', U'1'},
      {U'@', U'@'},         {U'[', U'['},       {0x00C0, 0x00E0},   {0x00DE, 0x00FE},
      {0x00D7, 0x00D7},     {0x0100, 0x0101},   {0x0101, 0x0101},   {0x012E, 0x012F},
      {0x0130, 0x0069},     {0x0178, 0x00FF},   {0x01C4, 0x01C6},   {0x01C5, 0x01C6},
      {0x03A3, 0x03C3},     {0x03A2, 0x03A2},   {0x03C2, 0x03C2},   {0x00B5, 0x00B5},
      {0x0345, 0x0345},     {0x00DF, 0x00DF},   {0x1E9E, 0x00DF},   {0x1F59, 0x1F51},
      {0x1F5A, 0x1F5A},     {0x1F5F, 0x1F57},   {0x1F88, 0x1F80},   {0x2126, 0x03C9},
      {0x212A, 0x006B},     {0x2160, 0x2170},   {0x24B6, 0x24D0},   {0x2C6F, 0x0250},
      {0xA7B1, 0x0287},     {0x13A0, 0x13A0},   {0xFF21, 0xFF41},   {0x10400, 0x10428},
      {0x10427, 0x1044F},   {0x10428, 0x10428}, {0x118BF, 0x118DF}, {0x10FFFF, 0x10FFFF},
      {0x110000, 0x110000},
  };
  for (const auto& [cp, lower] : cases) {
    EXPECT_EQ(simpleLowercase(cp), lower) << hex(cp);
  }
}

// The generator counts straight from the data; walking every code point through the lookups
// catches a range that is missing, shifted or merged wrongly.
TEST(UnicodeTables, AllCodePointsMatchTheGeneratorsDigests) {
  UnicodeTableDigest start{0, 0};
  UnicodeTableDigest cont{0, 0};
  UnicodeTableDigest lower{0, 0};
  for (char32_t cp = 0; cp <= kLastCodePoint; ++cp) {
    const bool isStart = isPathKeyStart(cp);
    const bool isContinue = isPathKeyContinue(cp);
    ASSERT_TRUE(!isStart || isContinue) << hex(cp);
    if (isStart) {
      ++start.count;
      start.sum += cp;
    }
    if (isContinue) {
      ++cont.count;
      cont.sum += cp;
    }
    const char32_t mapped = simpleLowercase(cp);
    if (mapped != cp) {
      ASSERT_LE(mapped, kLastCodePoint) << hex(cp);
      ASSERT_EQ(simpleLowercase(mapped), mapped) << hex(cp);
      ++lower.count;
      lower.sum += static_cast<std::uint64_t>(cp) * mapped;
    }
  }
  EXPECT_EQ(start.count, kPathKeyStartDigest.count);
  EXPECT_EQ(start.sum, kPathKeyStartDigest.sum);
  EXPECT_EQ(cont.count, kPathKeyContinueDigest.count);
  EXPECT_EQ(cont.sum, kPathKeyContinueDigest.sum);
  EXPECT_EQ(lower.count, kSimpleLowercaseDigest.count);
  EXPECT_EQ(lower.sum, kSimpleLowercaseDigest.sum);
}

}  // namespace
}  // namespace kestavorni
