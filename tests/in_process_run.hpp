// The whole program's run inside the test process, on the stack the program gives its work.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/work_stack.hpp"
#include "filter/driver.hpp"
#include "ruby/ruby_link.hpp"

namespace kestavorni::testing {

struct Outcome {
  int status;
  std::string output;
  std::string errors;
};

// Runs the filter as "kestavorni <format>" on `input`.
inline Outcome runOn(std::string_view input, std::optional<Format> format = Format("html")) {
  Outcome run{};
  run.status = platform::runWithStack(platform::kWorkStackBytes, [&](std::size_t stackBytes) {
    TextSource source(input);
    StringSink output, errors;
    InlineFunction handler = [&](Inline&& item) {
      return rewriteRubyLink(format, std::move(item));
    };
    int status = runFilter(handler, FilterStreams{source, output, errors, "kestavorni"},
                           platform::nestingLimitFor(stackBytes));
    run.output = std::move(output.text);
    run.errors = std::move(errors.text);
    return status;
  });
  return run;
}

}  // namespace kestavorni::testing
