#pragma once
// The records that partner replies are read into and that commands reply with, on the engine's
// generic record codec (support/record_codec.hpp): a record type declares its JSON form once, in
// a specialisation of RecordSchema, and is read and written by that table.
//
//   template <> struct RecordSchema<Pair> {
//     static constexpr std::string_view name = "Pair";
//     static constexpr bool readable = true, writable = true;
//     static constexpr std::array fields{required<&Pair::id>("id"), defaulted<&Pair::n>("n")};
//   };
//
// Replies are written in declared order (`to_json_reply`). Pure functions; safe from any thread.

#include <expected>
#include <string>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "journey/records/reply_text.hpp"
#include "support/reading_errors.hpp"
#include "support/record_codec.hpp"

namespace fellgrove::journey {

template <class R>
struct RecordSchema;  // specialised once per record type

// How the codec finds a journey record's schema.
template <class R>
RecordSchema<R> record_schema(std::type_identity<R>);

using fellgrove::ReadingError;
using fellgrove::extra_elements;
using fellgrove::found_text;
using fellgrove::invalid_integer_value;
using fellgrove::invalid_length;
using fellgrove::invalid_type;
using fellgrove::missing_field;
using fellgrove::nesting_too_deep;
using fellgrove::shortest_float_text;

using fellgrove::records::FieldSpec;
using fellgrove::records::ReadableRecord;
using fellgrove::records::ReadContext;
using fellgrove::records::Record;
using fellgrove::records::WritableRecord;
using fellgrove::records::array_form_text;
using fellgrove::records::defaulted;
using fellgrove::records::defaulted_by;
using fellgrove::records::lenient;
using fellgrove::records::read_lenient_text;
using fellgrove::records::read_list_value;
using fellgrove::records::read_value;
using fellgrove::records::required;
using fellgrove::records::write_value;
using fellgrove::records::written;

// Reads a whole record (or a nested one) from a JSON value, taking the value over.
template <ReadableRecord R>
std::expected<R, ReadingError> journey_dto_from_value(nlohmann::json value) {
  return fellgrove::records::read_record_value<R>(std::move(value));
}

// The reply step: a command's result (a record, a list of records, an optional record) as one
// compact JSON text. Takes the result over and releases it once written. Writing cannot fail.
template <class T>
std::string to_json_reply(T result) {
  return fellgrove::records::to_record_text(std::move(result));
}

}  // namespace fellgrove::journey
