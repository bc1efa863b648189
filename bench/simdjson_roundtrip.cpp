// Yardstick: reads all of standard input into a simdjson DOM and writes it back compact.
#include <cstdio>
#include <string>

#include <simdjson.h>

// Gathers the input in one string, parses a padded copy of it, and prints the minified document in
// one call. A failed read, parse or write is reported on standard error and gives status 1.
int main() {
  std::string input;
  char chunk[1 << 16];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0;)
    input.append(chunk, n);
  if (std::ferror(stdin)) {
    std::perror("simdjson_roundtrip: cannot read standard input");
    return 1;
  }

  // simdjson may read past the end of the text, so the copy carries spare bytes.
  simdjson::padded_string padded(input);
  simdjson::dom::parser parser;
  // The element points into the parser's memory, so the parser must outlive it.
  simdjson::dom::element document;
  if (auto error = parser.parse(padded).get(document)) {
    std::fprintf(stderr, "simdjson_roundtrip: %s\n", simdjson::error_message(error));
    return 1;
  }

  std::string output = simdjson::minify(document);
  if (std::fwrite(output.data(), 1, output.size(), stdout) != output.size() ||
      std::fflush(stdout) != 0) {
    std::perror("simdjson_roundtrip: cannot write standard output");
    return 1;
  }
  return 0;
}
