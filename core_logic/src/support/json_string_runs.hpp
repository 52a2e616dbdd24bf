#pragma once
// The plain runs of JSON string text: bytes that a string holds as themselves in the engine's
// reading and writing alike, everything but a quotation mark, a backslash, a control character
// below U+0020 and a byte past ASCII (which needs its UTF-8 checked). Strings are mostly such
// runs; finding where one ends is done many bytes at a time. Pure functions.

namespace fellgrove::json {

// The first byte at or after `at`, before `end`, that ends a plain run; `end` when none does.
const char* plain_run_end(const char* at, const char* end);

}  // namespace fellgrove::json
