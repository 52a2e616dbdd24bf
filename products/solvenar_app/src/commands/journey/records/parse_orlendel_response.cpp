/*
 * Builds the two errors of the decoding step outside its template, so their wording stands once
 * and not in each record type's instance.
 */
#include "commands/journey/records/parse_orlendel_response.hpp"

namespace solvenar::journey {

fellgrove::CoreError orlendel_not_json_error(std::string_view label) {
  return fellgrove::CoreError::validation(fmt::format("Orlendel {} response was not JSON", label));
}

fellgrove::CoreError orlendel_invalid_response_error(std::string_view label, const ReadingError& error) {
  return fellgrove::CoreError::internal(fmt::format("Invalid Orlendel {} response: {}", label, error.text));
}

}  // namespace solvenar::journey
