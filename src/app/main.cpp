#include "app/entry.hpp"
#include "app/platform.hpp"
#include "app/work_stack.hpp"
#include "filter/driver.hpp"
#include "ruby/ruby_link.hpp"

int main(int argc, char** argv) {
  using namespace kestavorni;
  std::vector<std::string> words = platform::commandLineWords(argc, argv);
  platform::prepareStandardStreams();
  std::string_view programName = programNameOf(words.empty() ? std::string_view() : words[0]);
  const std::optional<Format> format = formatOf(words);
  const InlineFunction handler = [&format](Inline&& item) {
    return rewriteRubyLink(format, std::move(item));
  };
  platform::StandardInput input;
  platform::StandardOutput output;
  platform::StandardError errors;
  return platform::runWithStack(platform::kWorkStackBytes, [&] {
    return runFilter(handler, FilterStreams{input, output, errors, programName});
  });
}
