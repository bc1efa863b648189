/*
 * Takes a format from the command line and runs the filter driver over the standard streams with a
 * rewriter for that format. The run gets its own work stack, and its result is the exit status.
 * Running out of memory during setup ends in a short report and status 1.
 */
#include <new>
#include <stdexcept>

#include "app/entry.hpp"
#include "app/platform.hpp"
#include "app/work_stack.hpp"
#include "filter/driver.hpp"
#include "ruby/ruby_link.hpp"

int main(int argc, char** argv) {
  using namespace kestavorni;
  // Outlives the try block because programName becomes a view into words[0], which the report at
  // the end still prints.
  std::vector<std::string> words;
  std::string_view programName = "kestavorni";  // until the command line has been read
  try {
    words = platform::commandLineWords(argc, argv);
    platform::prepareStandardStreams();
    programName = programNameOf(words.empty() ? std::string_view() : words[0]);
    const std::optional<Format> format = formatOf(words);
    const InlineFunction handler = [&format](Inline&& item) {
      return rewriteRubyLink(format, std::move(item));
    };
    platform::StandardInput input;
    platform::StandardOutput output;
    platform::StandardError errors;
    return platform::runWithStack(platform::kWorkStackBytes, [&](std::size_t stackBytes) {
      // The nesting limit follows the stack size passed to this callback, not the constant
      // requested.
      return runFilter(handler, FilterStreams{input, output, errors, programName},
                       platform::nestingLimitFor(stackBytes));
    });
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  // The run reports its own; this is memory that ran out before it began.
  platform::StandardError errors;
  writeMemoryReport(errors, programName, "start");
  return 1;
}
