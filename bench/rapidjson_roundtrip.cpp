// Yardstick: reads all of standard input into a RapidJSON DOM and writes it back compact.
#include <cstdio>
#include <string>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

// Collects the input through a 64 KiB chunk buffer into one string, parses that string into a
// document, and lets the document drive a compact writer into a memory buffer that goes out in one
// call. A failed read, parse or write ends the run with status 1 and a message on standard error.
int main() {
  std::string input;
  char chunk[1 << 16];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0;)
    input.append(chunk, n);
  if (std::ferror(stdin)) {
    std::perror("rapidjson_roundtrip: cannot read standard input");
    return 1;
  }

  rapidjson::Document document;
  document.Parse(input.c_str(), input.size());
  if (document.HasParseError()) {
    std::fprintf(stderr, "rapidjson_roundtrip: %s at offset %zu\n",
                 rapidjson::GetParseError_En(document.GetParseError()), document.GetErrorOffset());
    return 1;
  }

  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  document.Accept(writer);
  // fwrite can succeed while bytes still wait in the stdio buffer, so the flush is tested too.
  if (std::fwrite(buffer.GetString(), 1, buffer.GetSize(), stdout) != buffer.GetSize() ||
      std::fflush(stdout) != 0) {
    std::perror("rapidjson_roundtrip: cannot write standard output");
    return 1;
  }
  return 0;
}
