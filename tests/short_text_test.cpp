/*
 * Checks that ShortText keeps its bytes through construction, copy, move and assignment, and that
 * it compares by content, for texts both short and long.
 */
#include <gtest/gtest.h>

#include <utility>

#include "document/short_text.hpp"

namespace kestavorni {
namespace {

TEST(ShortText, KeepsEveryLengthWholeOnEitherSideOfTheInlineLimit) {
  // The NUL added below makes each text one byte longer, so 22 to 25 stand for texts of 23 to 26
  // bytes, and 0 for a lone NUL.
  for (std::size_t length : {0u, 1u, 22u, 23u, 24u, 25u, 1000u}) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
      text.push_back(static_cast<char>('a' + i % 26));
    text += std::string(1, '\0');  // an embedded NUL is a byte like any other
    ShortText held(text);
    EXPECT_EQ(held.view(), text) << length;
    EXPECT_EQ(held.size(), text.size());

    ShortText copy(held);
    EXPECT_EQ(copy, held);
    ShortText moved(std::move(copy));
    EXPECT_EQ(moved.view(), text);
    EXPECT_TRUE(copy.empty());  // a moved-from text is empty, never sharing the heap block

    ShortText assigned("x");
    assigned = moved;
    EXPECT_EQ(assigned.view(), text);
    assigned = ShortText("y");
    EXPECT_EQ(assigned, "y");
    assigned = std::move(moved);
    EXPECT_EQ(assigned.view(), text);
  }
}

TEST(ShortText, ComparesByItsBytes) {
  EXPECT_EQ(ShortText("漢字"), std::string_view("\xE6\xBC\xA2\xE5\xAD\x97"));
  EXPECT_FALSE(ShortText("abc") == "abd");
  // The first 30 bytes agree, so only the length tells these two apart.
  EXPECT_FALSE(ShortText(std::string(30, 'a')) == std::string(31, 'a'));
  EXPECT_EQ(ShortText(std::string(30, 'a')).str(), std::string(30, 'a'));
}

}  // namespace
}  // namespace kestavorni
