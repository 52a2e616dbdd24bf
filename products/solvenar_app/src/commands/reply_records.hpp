#pragma once
// Command replies written by the engine's record codec (support/record_codec.hpp) from records
// whose JSON form is declared once: the engine's views declare theirs beside them, and the
// replies that only commands build (below the commands that build them) through the schema
// hook of this namespace. The text is finished JSON, every key in declared order.

#include <type_traits>
#include <utility>

#include "commands/command_spec.hpp"
#include "support/record_codec.hpp"

namespace solvenar {

template <class R>
struct RecordSchema;  // specialised once per reply record

// How the codec finds a reply record's schema.
template <class R>
RecordSchema<R> record_schema(std::type_identity<R>);

// A record, a list of records or an optional one as the command's reply.
template <class T>
JsonText record_reply(T value) {
  return JsonText{fellgrove::records::to_record_text(std::move(value))};
}

}  // namespace solvenar
