#pragma once
// Opening an address in the system's default program (browser, mail, telephone). Only http,
// https, mailto and tel addresses are ever handed over; the opener itself sits behind an
// interface so tests and the headless host can replace the system launch.

#include <string_view>

#include "support/core_error.hpp"

namespace solvenar {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual fellgrove::Status open(std::string_view url) = 0;
};

// The scheme, compared without case, is one of http, https, mailto and tel.
bool is_openable_url(std::string_view url);

// Any control character (C0, DEL, C1) in the address.
bool has_control_char(std::string_view text);

// Refuses an address with a control character or another scheme, parses it as a URL and opens
// its serialised form; each refusal is a Validation error. A mailto or tel address goes on with
// its subject and body fields only: no other field, and no fragment.
fellgrove::Status open_checked(UrlOpener& opener, std::string_view url);

// The script the window injects into its page: a click with the primary button, without Meta or
// Alt, on an anchor with an address whose target is "_blank" (or with Ctrl or Shift held), and
// whose scheme is http, https, mailto or tel, is not navigated but handed to the opener command.
std::string_view url_opener_click_script();

}  // namespace solvenar
