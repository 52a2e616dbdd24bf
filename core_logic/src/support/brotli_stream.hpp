#pragma once
// Brotli streams, for data the build compresses into the program (the front end's files, the
// books). Plain functions over bytes; safe from any thread, each call with its own state.

#include <optional>
#include <string>
#include <string_view>

namespace fellgrove {

// The whole of `data` as one stream, at `quality` 0..11 with a 4 MiB window; none when the
// encoder fails.
std::optional<std::string> brotli_encode(std::string_view data, int quality);

// Decodes one stream in blocks of 4,096 bytes; nothing on any decoding error, on a stream that
// ends early and on bytes after its end.
std::optional<std::string> brotli_decode(std::string_view stream);

}  // namespace fellgrove
