/*
 * Collects form parts and serializes them into one multipart/form-data body with a matching
 * Content-Type. Parts are stored as given and written in the order they were added; each encode()
 * draws a fresh random boundary, so two encodings of one form differ. The destructor wipes the
 * parts' content, but an encoded body is a separate copy that its holder has to wipe.
 */
#include "services/api_layer/http/multipart_form.hpp"

#include <openssl/rand.h>

#include <array>

#include "services/api_layer/http/http_fields.hpp"
#include "support/secret.hpp"

namespace fellgrove::http {

namespace {

// Escapes just the three characters that could end the quoted name or its header line: a"b becomes
// "a%22b". A percent sign is left alone.
void append_quoted_name(std::string& out, std::string_view name) {
  out += '"';
  for (char c : name) {
    if (c == '"') {
      out += "%22";
    } else if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else {
      out += c;
    }
  }
  out += '"';
}

Result<std::string> new_boundary() {
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    return fail(CoreError::internal("failed to draw a multipart boundary"));
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string boundary = "----fellgrove-form-";
  for (unsigned char b : bytes) {
    // High half first: 0xA7 gives "a7", so 16 bytes add 32 digits.
    boundary += kHex[b >> 4];
    boundary += kHex[b & 0x0F];
  }
  return boundary;
}

}  // namespace

MultipartForm::~MultipartForm() {
  for (auto& part : parts_) secure_wipe(part.content.data(), part.content.size());
}

void MultipartForm::add_text(std::string name, std::string text) {
  parts_.push_back({std::move(name), std::move(text), std::nullopt, std::nullopt});
}

Status MultipartForm::add_bytes(std::string name, std::string bytes, std::string file_name,
                                std::optional<std::string> content_type) {
  if (content_type) {
    if (auto checked = check_media_type(*content_type); !checked) return checked;
    // Needed besides the media type check, which skips over a backslash-escaped character in a
    // quoted parameter; a CR or LF there would otherwise break the part's header lines.
    if (!is_valid_header_value(*content_type)) {
      return fail(CoreError::validation("invalid media type: control character"));
    }
  }
  parts_.push_back({std::move(name), std::move(bytes), std::move(file_name), std::move(content_type)});
  return {};
}

Result<MultipartForm::Encoded> MultipartForm::encode() const {
  auto boundary = new_boundary();
  if (!boundary) return fail(boundary.error());
  Encoded encoded;
  encoded.content_type = "multipart/form-data; boundary=" + *boundary;
  std::size_t size = 0;
  // Only an estimate to limit reallocation: a text part's fixed framing takes 100 bytes, leaving
  // 60 for a file name and content type. Longer ones just make the string grow.
  for (const auto& part : parts_) size += part.content.size() + part.name.size() + 160;
  encoded.body.reserve(size);
  for (const auto& part : parts_) {
    encoded.body += "--" + *boundary + "\r\nContent-Disposition: form-data; name=";
    append_quoted_name(encoded.body, part.name);
    if (part.file_name) {
      encoded.body += "; filename=";
      append_quoted_name(encoded.body, *part.file_name);
    }
    encoded.body += "\r\n";
    if (part.content_type) encoded.body += "Content-Type: " + *part.content_type + "\r\n";
    // The empty line ends the part's headers; the content follows as raw bytes, unescaped.
    encoded.body += "\r\n";
    encoded.body += part.content;
    encoded.body += "\r\n";
  }
  // The trailing "--" marks the end of the form; with no parts, this line is the whole body.
  encoded.body += "--" + *boundary + "--\r\n";
  return encoded;
}

}  // namespace fellgrove::http
