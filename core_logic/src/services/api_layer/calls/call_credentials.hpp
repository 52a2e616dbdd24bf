#pragma once
// The secrets of one endpoint call, held while it runs so that no text the call gives out repeats
// them: a partner that answers an error may echo the request, its authorization header among it.
// The secrets are the text inputs whose names look secret (an authorization header, a password)
// and the forms they travel in: the value, the credential behind its scheme word, that
// credential decoded from Base64 and the password in it, and the Base64 forms of value and
// password. They are wiped when the holder goes. Immutable once built; safe to read from any
// thread.

#include <string>
#include <string_view>
#include <vector>

#include "services/api_layer/calls/api_input_value.hpp"
#include "support/secret.hpp"

namespace fellgrove::api {

class CallCredentials {
 public:
  static CallCredentials of(const ApiInputValues& inputs);

  // `text` with every form of a secret, and any Basic or Bearer credential, replaced by the
  // log's credential mark.
  std::string scrub(std::string_view text) const;

 private:
  void add(std::string_view form);
  void add_with_base64(std::string_view secret);
  std::vector<SecretString> forms_;  // longest first
};

}  // namespace fellgrove::api
