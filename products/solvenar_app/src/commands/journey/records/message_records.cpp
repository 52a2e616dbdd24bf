/*
 * Supplies one default text, "direct", as a new string per call.
 */
#include "commands/journey/records/message_records.hpp"

namespace solvenar::journey {

std::string default_recipient_type() { return "direct"; }

}  // namespace solvenar::journey
