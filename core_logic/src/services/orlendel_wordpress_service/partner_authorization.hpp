#pragma once
// The authorization input of every partner call but the member login: the header
// "X-Orlendel-Authorization" with "Basic " and the Base64 form of the trimmed login, ":" and the
// password exactly as saved (a password is never trimmed). The texts are secrets: the caller
// owns them and the call wipes its inputs. Pure; safe from any thread.

#include <string>
#include <string_view>
#include <utility>

#include "services/api_layer/calls/api_input_value.hpp"

namespace fellgrove::wordpress {

inline constexpr std::string_view kAuthorizationInput = "X-Orlendel-Authorization";

std::string basic_authorization_value(std::string_view login, std::string_view password);

// The named input, ready to go into a call's inputs.
std::pair<std::string, api::ApiInputValue> partner_authorization_header(std::string_view login,
                                                                        std::string_view password);

}  // namespace fellgrove::wordpress
