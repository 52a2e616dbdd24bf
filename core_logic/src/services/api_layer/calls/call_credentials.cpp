/*
 * Collects the texts under which a call's secrets can appear and replaces them in outgoing text.
 * Building goes over the secret-named text inputs, adds each value with its derived forms, and
 * sorts the forms by length. Scrubbing replaces them in that order, then runs the log's own
 * redaction over the result.
 */
#include "services/api_layer/calls/call_credentials.hpp"

#include <algorithm>

#include "log/redaction.hpp"
#include "services/api_layer/calls/api_call_records.hpp"
#include "support/encoding.hpp"
#include "support/text.hpp"

namespace fellgrove::api {

namespace {

// The Base64 text decoded, padding added where it was left off; nothing when it is not Base64.
SecretString base64_text(std::string_view credential) {
  SecretString padded(credential);
  // Base64 comes in groups of four characters: "Yg" gains two signs and becomes "Yg==".
  std::string text(padded.view());
  while (text.size() % 4 != 0) text.push_back('=');
  auto decoded = encoding::base64_decode(text);
  secure_wipe(text.data(), text.size());
  if (!decoded) return {};
  SecretString out(std::string_view(reinterpret_cast<const char*>(decoded->data()), decoded->size()));
  secure_wipe(decoded->data(), decoded->size());
  return out;
}

}  // namespace

void CallCredentials::add(std::string_view form) {
  // An empty form would match at every position in scrub, and the replacing would not end.
  if (form.empty()) return;
  for (const auto& known : forms_) {
    if (known.view() == form) return;
  }
  forms_.emplace_back(form);
}

void CallCredentials::add_with_base64(std::string_view secret) {
  add(secret);
  for (bool padded : {true, false}) {
    std::string encoded = encoding::base64_encode(secret, padded);
    add(encoded);
    secure_wipe(encoded.data(), encoded.size());
  }
}

CallCredentials CallCredentials::of(const ApiInputValues& inputs) {
  CallCredentials held;
  for (const auto& [name, value] : inputs) {
    const auto* text_value = std::get_if<TextValue>(&value);
    if (text_value == nullptr || !is_secret_key(name)) continue;
    const std::string_view secret = text::trim(text_value->text);
    held.add_with_base64(secret);
    // "Basic <credential>": the credential alone, with and without its padding, and what it encodes.
    const auto space = secret.find(' ');
    // "Basic YTpi" gives "YTpi", which decodes to "a:b", so "b" is held too, along with "Yg==" and
    // "Yg".
    std::string_view credential = space == std::string_view::npos ? secret : text::trim(secret.substr(space + 1));
    held.add(credential);
    while (credential.ends_with('=')) credential.remove_suffix(1);
    held.add(credential);
    const SecretString decoded = base64_text(credential);
    if (decoded.empty()) continue;
    held.add(decoded.view());
    if (const auto colon = decoded.view().find(':'); colon != std::string_view::npos) {
      held.add_with_base64(decoded.view().substr(colon + 1));
    }
  }
  // Replacing a short form inside a longer one first would break the longer match and leave its
  // remainder readable.
  std::stable_sort(held.forms_.begin(), held.forms_.end(),
                   [](const SecretString& a, const SecretString& b) { return a.size() > b.size(); });
  return held;
}

std::string CallCredentials::scrub(std::string_view text) const {
  std::string out(text);
  for (const auto& form : forms_) {
    const std::string_view secret = form.view();
    // The search resumes after the inserted mark, so the mark itself is not matched again.
    for (auto at = out.find(secret); at != std::string::npos; at = out.find(secret, at + kRedactedCredential.size())) {
      out.replace(at, secret.size(), kRedactedCredential);
    }
  }
  return redact_authorization_credentials(out);
}

}  // namespace fellgrove::api
