/*
 * Checks rewriteRubyLink on single inlines, with one table row per case. A link whose text is one
 * Str and whose URL starts with a hyphen must become raw markup for html and latex, a Str with the
 * annotation for other formats, and stay as it is when no format is given. The loop hands each
 * row's format and input to the function and compares the whole result with the expected inline.
 * Where that is a RawInline, it then compares the format's spelling and the content separately.
 * Rows share no state, so their order is free.
 */
#include "ruby/ruby_link.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tree_fixture.hpp"

namespace kestavorni {
namespace {

using testing::inlines;
using testing::json;
using testing::rubyLink;

// Takes the base first and the annotation second, the reverse of rubyLink, whose URL carries the
// base. So rubyLink("note", "-word") pairs with html("word", "note"). Neither argument is escaped,
// which lets rows with markup characters state their expected bytes directly.
std::string html(const std::string& base, const std::string& annotation) {
  return "<ruby>" + base + "<rp>(</rp><rt>" + annotation + "</rt><rp>)</rp></ruby>";
}

// Rows fill the members by position, so a new member in the middle would shift the values of every
// row. A row where nothing may change repeats its input as expected.
struct RubyCase {
  const char* name;
  // nullopt means that no format was given and nothing is rewritten. Format("") is a given format
  // that matches neither markup format, so it yields the annotation alone.
  std::optional<Format> format;
  Inline input;
  Inline expected;
};

TEST(RewriteRubyLink, Table) {
  // The input of the rows that vary only the format: annotation "note", and base "word" once the
  // hyphen is taken off the URL.
  const Inline word = rubyLink("note", "-word");
  // A row passes only on the exact bytes. For example, "-x}{y" loses its hyphen and goes between
  // the braces as it is, giving \ruby{x}{y}{note}. The row with a NUL builds its annotation as
  // std::string("a\0b", 3), because without the length the string would end after "a". Rows that
  // expect no change matter as much as the others: they pin down where the rule stops.
  const std::vector<RubyCase> cases = {
      // The two markup formats, in any letter case, keep the format as it was given.
      {"html", Format("html"), word, RawInline{Format("html"), html("word", "note")}},
      {"HTML", Format("HTML"), word, RawInline{Format("HTML"), html("word", "note")}},
      {"hTmL", Format("hTmL"), word, RawInline{Format("hTmL"), html("word", "note")}},
      {"latex", Format("latex"), word, RawInline{Format("latex"), "\\ruby{word}{note}"}},
      {"LaTeX", Format("LaTeX"), word, RawInline{Format("LaTeX"), "\\ruby{word}{note}"}},
      // Every other format, even a near one, gets the annotation alone.
      {"plain", Format("plain"), word, Str{"note"}},
      {"html5", Format("html5"), word, Str{"note"}},
      {"xhtml", Format("xhtml"), word, Str{"note"}},
      {"htm", Format("htm"), word, Str{"note"}},
      {"html with a space after", Format("html "), word, Str{"note"}},
      {"html with a space before", Format(" html"), word, Str{"note"}},
      {"latex2", Format("latex2"), word, Str{"note"}},
      {"beamer", Format("beamer"), word, Str{"note"}},
      {"empty format", Format(""), word, Str{"note"}},
      // No format: nothing changes.
      {"no format", std::nullopt, word, word},
      {"no format, not a link", std::nullopt, Str{"-word"}, Str{"-word"}},
      // Only one character comes off the URL, and only U+002D counts.
      {"two hyphens", Format("html"), rubyLink("note", "--x"),
       RawInline{Format("html"), html("-x", "note")}},
      {"URL only a hyphen, html", Format("html"), rubyLink("note", "-"),
       RawInline{Format("html"), "<ruby><rp>(</rp><rt>note</rt><rp>)</rp></ruby>"}},
      {"URL only a hyphen, latex", Format("latex"), rubyLink("note", "-"),
       RawInline{Format("latex"), "\\ruby{}{note}"}},
      {"URL only a hyphen, plain", Format("plain"), rubyLink("note", "-"), Str{"note"}},
      {"empty URL", Format("html"), rubyLink("note", ""), rubyLink("note", "")},
      {"hyphen not first", Format("html"), rubyLink("note", "word-"), rubyLink("note", "word-")},
      {"space before the hyphen", Format("html"), rubyLink("note", " -word"),
       rubyLink("note", " -word")},
      {"percent-encoded hyphen", Format("html"), rubyLink("note", "%2Dword"),
       rubyLink("note", "%2Dword")},
      {"U+2010 hyphen", Format("html"), rubyLink("note", "\u2010word"),
       rubyLink("note", "\u2010word")},
      {"U+2212 minus", Format("latex"), rubyLink("note", "\u2212word"),
       rubyLink("note", "\u2212word")},
      {"U+FF0D fullwidth hyphen-minus", Format("plain"), rubyLink("note", "\uFF0Dword"),
       rubyLink("note", "\uFF0Dword")},
      // Empty annotation.
      {"empty annotation, html", Format("html"), rubyLink("", "-word"),
       RawInline{Format("html"), "<ruby>word<rp>(</rp><rt></rt><rp>)</rp></ruby>"}},
      {"empty annotation, latex", Format("latex"), rubyLink("", "-word"),
       RawInline{Format("latex"), "\\ruby{word}{}"}},
      {"empty annotation, plain", Format("plain"), rubyLink("", "-word"), Str{""}},
      // Nothing is escaped, and any text is copied byte for byte.
      {"markup characters, html", Format("html"), rubyLink("a<b", "-x&y\"z"),
       RawInline{Format("html"), html("x&y\"z", "a<b")}},
      {"braces, latex", Format("latex"), rubyLink("note", "-x}{y"),
       RawInline{Format("latex"), "\\ruby{x}{y}{note}"}},
      {"backslashes, latex", Format("latex"), rubyLink("\\\\", "-\\x"),
       RawInline{Format("latex"), "\\ruby{\\x}{\\\\}"}},
      {"markup characters, plain", Format("plain"), rubyLink("a<b&c", "-x"), Str{"a<b&c"}},
      {"non-ASCII, html", Format("html"), rubyLink("かんじ", "-漢字"),
       RawInline{Format("html"), html("漢字", "かんじ")}},
      {"non-ASCII, latex", Format("latex"), rubyLink("ㄏㄢˋ", "-漢𠀋"),
       RawInline{Format("latex"), "\\ruby{漢𠀋}{ㄏㄢˋ}"}},
      {"non-ASCII, plain", Format("plain"), rubyLink("かんじ", "-漢字"), Str{"かんじ"}},
      {"NUL and newline", Format("html"), rubyLink(std::string("a\0b", 3), "-c\nd"),
       RawInline{Format("html"), html("c\nd", std::string("a\0b", 3))}},
      // Attributes and title do not stop the rewriting, and are dropped.
      {"attributes and title, html", Format("html"),
       rubyLink("note", "-word", testing::richAttributes(), "a title"),
       RawInline{Format("html"), html("word", "note")}},
      {"attributes and title, latex", Format("latex"),
       rubyLink("note", "-word", Attributes{"id", {"ruby"}, {}}, "-title"),
       RawInline{Format("latex"), "\\ruby{word}{note}"}},
      {"attributes and title, plain", Format("plain"),
       rubyLink("note", "-word", testing::richAttributes(), "a title"), Str{"note"}},
      // The link text must be exactly one Str.
      {"empty link text", Format("html"), Link{{}, {}, {"-word", ""}}, Link{{}, {}, {"-word", ""}}},
      {"Str, Space, Str", Format("html"),
       Link{{}, inlines(Str{"a"}, Space{}, Str{"b"}), {"-word", ""}},
       Link{{}, inlines(Str{"a"}, Space{}, Str{"b"}), {"-word", ""}}},
      {"two Str", Format("latex"), Link{{}, inlines(Str{"a"}, Str{"b"}), {"-word", ""}},
       Link{{}, inlines(Str{"a"}, Str{"b"}), {"-word", ""}}},
      {"Str then empty Emph", Format("plain"), Link{{}, inlines(Str{"a"}, Emph{}), {"-word", ""}},
       Link{{}, inlines(Str{"a"}, Emph{}), {"-word", ""}}},
      {"Emph", Format("html"), Link{{}, inlines(Emph{inlines(Str{"a"})}), {"-word", ""}},
       Link{{}, inlines(Emph{inlines(Str{"a"})}), {"-word", ""}}},
      {"Code", Format("plain"), Link{{}, inlines(Code{{}, "a"}), {"-word", ""}},
       Link{{}, inlines(Code{{}, "a"}), {"-word", ""}}},
      {"RawInline", Format("html"),
       Link{{}, inlines(RawInline{Format("html"), "a"}), {"-word", ""}},
       Link{{}, inlines(RawInline{Format("html"), "a"}), {"-word", ""}}},
      // Only a Link: other inlines with a URL or text are left alone.
      {"Image shaped like a ruby link", Format("html"),
       Image{{}, inlines(Str{"note"}), {"-word", ""}},
       Image{{}, inlines(Str{"note"}), {"-word", ""}}},
      {"Image, plain", Format("plain"), Image{{}, inlines(Str{"note"}), {"-word", ""}},
       Image{{}, inlines(Str{"note"}), {"-word", ""}}},
      {"Str", Format("html"), Str{"-word"}, Str{"-word"}},
      {"Span", Format("plain"), Span{{}, inlines(Str{"note"})}, Span{{}, inlines(Str{"note"})}},
      {"Emph around a ruby link", Format("html"), Emph{inlines(rubyLink("note", "-word"))},
       Emph{inlines(rubyLink("note", "-word"))}},
  };
  for (const RubyCase& c : cases) {
    // Adds the row's name to each failure reported in this pass of the loop; the assertions below
    // do not mention it themselves.
    SCOPED_TRACE(c.name);
    const Inline actual = rewriteRubyLink(c.format, c.input);
    // Compares with == inside EXPECT_TRUE so that a failure shows both trees as JSON. It does not
    // end the test, so the checks below and the later rows still run.
    EXPECT_TRUE(actual == c.expected)
        << "actual:   " << json(actual) << "\nexpected: " << json(c.expected);
    // Format equality ignores case, so the spelling is checked on its own.
    if (const RawInline* expected = c.expected.get<RawInline>()) {
      // Null when the result is some other inline, for instance a link that was left unchanged.
      const RawInline* raw = actual.get<RawInline>();
      // Must be an ASSERT, since the next lines dereference raw. It leaves the whole test, so rows
      // after a failing one are not run.
      ASSERT_NE(raw, nullptr);
      // For the row "hTmL", a result labelled "html" would pass the tree comparison above and fail
      // only here.
      EXPECT_EQ(raw->format.text(), expected->format.text());
      // Already part of the tree comparison, but a mismatch here prints just the two strings.
      EXPECT_EQ(raw->content, expected->content);
    }
  }
}

}  // namespace
}  // namespace kestavorni
