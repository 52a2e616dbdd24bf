#pragma once
// Whether bytes that begin as one of the cache's five image formats also end as one: the file's
// own structure is walked (JPEG's markers up to the end-of-image marker, PNG's chunks up to
// IEND, GIF's blocks up to its trailer, the RIFF size of WebP, the boxes of AVIF) without
// decoding a pixel. A file cut short, as a write that a power cut stopped leaves it, fails;
// bytes after the end (which some encoders write) are allowed. Pure; safe from any thread.

#include <string_view>

namespace fellgrove::journal {

// "image/jpeg", "image/png", "image/gif", "image/webp" or "image/avif", as sniff_image_type
// names the format of `bytes`.
bool is_whole_image(std::string_view mime_type, std::string_view bytes);

}  // namespace fellgrove::journal
