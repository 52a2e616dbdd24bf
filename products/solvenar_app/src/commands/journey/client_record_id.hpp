#pragma once
// The id of a record a member writes (a private or group message, a discussion comment or feed
// reply, a journal entry). The partner site treats a known id as the same record, so a send
// repeated under one id leaves one copy: the executor's retry relies on it, and so does the page,
// which passes its first attempt's id as "clientId" when the member sends the same unsent text
// again after a failed or timed-out send. Without "clientId" each call makes a new id.

#include <optional>
#include <string>

#include "commands/command_args.hpp"
#include "support/core_error.hpp"

namespace solvenar {

namespace journey_args {
inline constexpr OptionalTextArg kClientId{"clientId"};
}  // namespace journey_args

// The given id when it is a version-4 UUID in lower-case hyphenated form (36 characters), else a
// Validation error naming "clientId"; a new random version-4 UUID when none is given.
fellgrove::Result<std::string> client_record_id(const std::optional<std::string>& given);

}  // namespace solvenar
