#pragma once
// The JSON forms of the mediation programme's records (the stored blobs and the JSON
// catalogues) are declared on the engine's record codec (support/record_codec.hpp): one
// specialisation of RecordSchema per record type, found by the codec through this hook.

#include <type_traits>

#include "support/record_codec.hpp"

namespace fellgrove::mediation {

template <class R>
struct RecordSchema;  // specialised once per record type

template <class R>
RecordSchema<R> record_schema(std::type_identity<R>);

using records::defaulted;
using records::optional_field;
using records::required;

}  // namespace fellgrove::mediation
