/*
 * Tests a link against each condition in turn and hands the inline back untouched at the first
 * that fails. A match is replaced by raw markup joining the URL after its "-" with the annotation,
 * or by the annotation alone.
 */
#include "ruby/ruby_link.hpp"

namespace kestavorni {

Inline rewriteRubyLink(const std::optional<Format>& format, Inline inline_) {
  if (!format) return inline_;
  auto* boxed = std::get_if<Box<Link>>(&inline_.node());
  if (boxed == nullptr) return inline_;
  Link& link = **boxed;
  if (link.content.size() != 1) return inline_;
  Str* annotation = std::get_if<Str>(&link.content.front().node());
  if (annotation == nullptr) return inline_;
  const Text& url = link.target.url;
  if (url.empty() || url.front() != '-') return inline_;

  std::string_view base = std::string_view(url).substr(1);
  ShortText& note = annotation->text;
  std::string_view annotationText = note.view();
  if (*format == Format("html")) {
    Text markup;
    // 42 is the combined length of the fixed tags below, so the text is built without growing; the
    // 9 for LaTeX is counted likewise.
    markup.reserve(42 + base.size() + annotationText.size());
    markup.append("<ruby>").append(base).append("<rp>(</rp><rt>").append(annotationText);
    markup.append("</rt><rp>)</rp></ruby>");
    return RawInline{*format, std::move(markup)};
  }
  if (*format == Format("latex")) {
    Text command;
    command.reserve(9 + base.size() + annotationText.size());
    command.append("\\ruby{").append(base).append("}{").append(annotationText).append("}");
    return RawInline{*format, std::move(command)};
  }
  return Str{std::move(note)};
}

}  // namespace kestavorni
