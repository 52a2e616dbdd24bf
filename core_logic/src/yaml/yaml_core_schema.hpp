#pragma once
// Typing of scalars by the YAML 1.2 core schema: which plain texts are null, booleans,
// integers and floats. Pure functions, safe from any thread.

#include <cstdint>
#include <string_view>

#include "yaml/yaml_node.hpp"

namespace fellgrove::yaml {

// The canonical long forms of the core schema's tags.
inline constexpr std::string_view kTagNull = "tag:yaml.org,2002:null";
inline constexpr std::string_view kTagBool = "tag:yaml.org,2002:bool";
inline constexpr std::string_view kTagInt = "tag:yaml.org,2002:int";
inline constexpr std::string_view kTagFloat = "tag:yaml.org,2002:float";
inline constexpr std::string_view kTagStr = "tag:yaml.org,2002:str";
inline constexpr std::string_view kTagSeq = "tag:yaml.org,2002:seq";
inline constexpr std::string_view kTagMap = "tag:yaml.org,2002:map";

bool is_core_schema_tag(std::string_view tag);

// Sets `scalar_type` and the typed value of a scalar node from its text, style and tag:
// an untagged plain scalar is resolved by the core schema's patterns ("null", "~", "" are
// null; "true"/"True"/"TRUE" and the false forms are booleans; decimal, "0o" octal and "0x"
// hexadecimal integers; decimal floats, ".inf" and ".nan" forms); a quoted or block scalar, or
// one tagged "!" or "!!str", is text; "!!null", "!!bool", "!!int" and "!!float" apply when the
// text has that form and leave text otherwise; any other tag leaves text (see is_tagged()).
void resolve_scalar(YamlNode& node);

}  // namespace fellgrove::yaml
