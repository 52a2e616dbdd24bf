#include "services/orlendel_journal_service/whole_image.hpp"

#include <cstddef>
#include <cstdint>

namespace fellgrove::journal {
namespace {

std::uint8_t byte_at(std::string_view bytes, std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); }

std::uint64_t big_endian(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value = value << 8 | byte_at(bytes, at + i);
  return value;
}

std::uint64_t little_endian32(std::string_view bytes, std::size_t at) {
  std::uint64_t value = 0;
  for (std::size_t i = 4; i-- > 0;) value = value << 8 | byte_at(bytes, at + i);
  return value;
}

// Markers up to the end-of-image one. Segments with a length are stepped over whole (an EXIF
// thumbnail's own end marker inside one does not count); between them, the scans' coded bytes
// hold no marker but stuffed zeros and restarts.
bool whole_jpeg(std::string_view bytes) {
  std::size_t at = 2;
  for (;;) {
    at = bytes.find('\xFF', at);
    while (at < bytes.size() && byte_at(bytes, at) == 0xFF) ++at;
    if (at >= bytes.size()) return false;
    const std::uint8_t marker = byte_at(bytes, at++);
    if (marker == 0xD9) return true;
    const bool stands_alone = marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
    if (stands_alone) continue;
    if (bytes.size() - at < 2) return false;
    const std::uint64_t length = big_endian(bytes, at, 2);
    if (length < 2 || length > bytes.size() - at) return false;
    at += length;
  }
}

// Chunks up to IEND.
bool whole_png(std::string_view bytes) {
  std::size_t at = 8;
  while (bytes.size() - at >= 12) {
    const std::uint64_t length = big_endian(bytes, at, 4);
    if (length > bytes.size() - at - 12) return false;
    if (bytes.substr(at + 4, 4) == "IEND") return true;
    at += 12 + length;
  }
  return false;
}

// Sub-blocks up to their empty terminator; false when the bytes end first.
bool skip_gif_sub_blocks(std::string_view bytes, std::size_t& at) {
  for (;;) {
    if (at >= bytes.size()) return false;
    const std::size_t size = byte_at(bytes, at++);
    if (size == 0) return true;
    at += size;
  }
}

std::size_t gif_colour_table_bytes(std::uint8_t flags) { return (flags & 0x80) ? std::size_t{3} << ((flags & 7) + 1) : 0; }

// The screen descriptor, then extensions and images up to the trailer.
bool whole_gif(std::string_view bytes) {
  if (bytes.size() < 13) return false;
  std::size_t at = 13 + gif_colour_table_bytes(byte_at(bytes, 10));
  for (;;) {
    if (at >= bytes.size()) return false;
    switch (byte_at(bytes, at)) {
      case 0x3B:
        return true;
      case 0x21:
        at += 2;
        if (!skip_gif_sub_blocks(bytes, at)) return false;
        break;
      case 0x2C:
        if (bytes.size() - at < 11) return false;
        at += 10 + gif_colour_table_bytes(byte_at(bytes, at + 9)) + 1;  // descriptor, table, code size
        if (!skip_gif_sub_blocks(bytes, at)) return false;
        break;
      default:
        return false;
    }
  }
}

// The RIFF size counts everything after its first eight bytes.
bool whole_webp(std::string_view bytes) { return little_endian32(bytes, 4) <= bytes.size() - 8; }

// Boxes that fill the file exactly; a box of size 0 runs to its end.
bool whole_avif(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 8) return false;
    std::uint64_t size = big_endian(bytes, at, 4);
    std::uint64_t header = 8;
    if (size == 0) return true;
    if (size == 1) {
      if (bytes.size() - at < 16) return false;
      size = big_endian(bytes, at + 8, 8);
      header = 16;
    }
    if (size < header || size > bytes.size() - at) return false;
    at += size;
  }
  return true;
}

}  // namespace

bool is_whole_image(std::string_view mime_type, std::string_view bytes) {
  if (mime_type == "image/jpeg") return whole_jpeg(bytes);
  if (mime_type == "image/png") return whole_png(bytes);
  if (mime_type == "image/gif") return whole_gif(bytes);
  if (mime_type == "image/webp") return whole_webp(bytes);
  if (mime_type == "image/avif") return whole_avif(bytes);
  return false;
}

}  // namespace fellgrove::journal
