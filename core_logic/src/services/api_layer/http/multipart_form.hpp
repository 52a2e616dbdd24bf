#pragma once
// A multipart/form-data form (RFC 7578): an ordered list of text parts and byte parts, written
// out with a boundary drawn at random for each form. A byte part may carry a file name and a
// content type; the content type is checked as a media type when it is set. Names and file
// names are written in quotes with '"', CR and LF percent-encoded, as browsers send them.
// A form is a plain value owned by one request; not shared between threads. Its parts may hold
// passwords, so their contents are wiped when the form is released.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/core_error.hpp"

namespace fellgrove::http {

struct MultipartPart {
  std::string name;
  std::string content;  // text or bytes
  std::optional<std::string> file_name;
  std::optional<std::string> content_type;
};

class MultipartForm {
 public:
  MultipartForm() = default;
  MultipartForm(const MultipartForm&) = default;
  MultipartForm(MultipartForm&&) = default;
  MultipartForm& operator=(const MultipartForm&) = default;
  MultipartForm& operator=(MultipartForm&&) = default;
  ~MultipartForm();

  void add_text(std::string name, std::string text);
  // A byte part with a file name (possibly empty); `content_type` is checked when present.
  Status add_bytes(std::string name, std::string bytes, std::string file_name,
                   std::optional<std::string> content_type);

  const std::vector<MultipartPart>& parts() const { return parts_; }
  bool empty() const { return parts_.empty(); }

  // The Content-Type header value and the body bytes, with a fresh boundary.
  struct Encoded {
    std::string content_type;
    std::string body;
  };
  Result<Encoded> encode() const;

 private:
  std::vector<MultipartPart> parts_;
};

}  // namespace fellgrove::http
