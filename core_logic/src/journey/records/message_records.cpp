/*
 * Supplies the recipient type that the message schema uses when the key is absent.
 */
#include "journey/records/message_records.hpp"

namespace fellgrove::journey {

std::string default_recipient_type() { return "direct"; }

}  // namespace fellgrove::journey
