// Test inputs given as JSON text.
#pragma once

#include <gtest/gtest.h>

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

}  // namespace kestavorni::testing
