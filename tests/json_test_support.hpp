// Test inputs given as JSON text, and documents built from pieces of it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "json/json_text.hpp"

namespace kestavorni::testing {

// The value of a test input; a test whose input is no JSON fails (and gets null).
inline JsonValue parse(std::string_view text) {
  ParseResult result = parseJsonText(text);
  if (const auto* failure = std::get_if<ParseFailure>(&result)) {
    ADD_FAILURE() << "test input is no JSON (" << failure->message << "): " << text;
    return JsonValue();
  }
  return std::move(std::get<JsonValue>(result));
}

inline std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i)
    out.append(piece);
  return out;
}

// A document of API version 1.17 as input, and as the program writes it back.
inline std::string documentIn(std::string_view blocks, std::string_view meta = "{}") {
  return "{\"pandoc-api-version\":[1,17,5,4],\"meta\":" + std::string(meta) +
         ",\"blocks\":" + std::string(blocks) + "}";
}
inline std::string documentOut(std::string_view blocks, std::string_view meta = "{}") {
  return "{\"blocks\":" + std::string(blocks) +
         ",\"pandoc-api-version\":[1,17,5,4],\"meta\":" + std::string(meta) + "}";
}

}  // namespace kestavorni::testing
