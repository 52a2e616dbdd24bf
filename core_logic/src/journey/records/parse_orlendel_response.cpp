/*
 * Builds the Internal error for a reply that does not fit its record, putting the label before the
 * reading error's text.
 */
#include "journey/records/parse_orlendel_response.hpp"

namespace fellgrove::journey {

fellgrove::CoreError orlendel_invalid_response_error(std::string_view label, const ReadingError& error) {
  return fellgrove::CoreError::internal(fmt::format("Invalid Orlendel {} response: {}", label, error.text));
}

}  // namespace fellgrove::journey
