#pragma once
// The value of a single-quoted scalar from the characters between its quotes: '' stands for one
// quote, and line breaks fold as in every flow scalar (one break becomes a space, each further
// empty line one line feed; blanks around a break are dropped).

#include <string>
#include <string_view>

namespace fellgrove::yaml {

std::string single_quoted_text(std::string_view between_quotes);

}  // namespace fellgrove::yaml
