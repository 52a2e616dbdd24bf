#pragma once
// A record type's YAML form, declared once as a table: one row per key, giving its text,
// whether it must be present, and the member it fills. The reading (yaml_record_reader.hpp)
// hands each key's value to the row of that key, so a key and its member stand on one line and
// cannot drift apart; the order of the rows is the declared order, which only decides which
// missing key is named first and what position a key has.
//
//   constexpr YamlRecordForm kPairForm{"Pair", {required<&Pair::id>("id"), defaulted<&Pair::n>("n")}};
//   ReadStatus read = kPairForm.read(pair, value);
//
// The kind of a value follows from the member's type: std::string (a text), std::uint32_t
// (u32), bool (a boolean), std::optional<X> (none when the value is absent, else X), and
// std::vector<X> (a list of X). Two kinds need a second argument after the member: an
// enumeration reads one word of a fixed set, given in the order of the enumerators
// (`required<&Input::location, kLocationWords>`); a nested record reads by its own form
// (`defaulted<&Def::inputs, kInputForm>` for a list of them). Non-required keys keep the value
// that the record starts out with when absent.
//
// Forms are constant tables; reading with one is as thread-safe as the reading it runs in.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/member_pointer.hpp"
#include "yaml/yaml_record_reader.hpp"

namespace fellgrove::yaml {

// One row: the key and how its value is read into the record.
template <class R>
struct YamlField {
  RecordKey key;
  ReadStatus (*read)(R& record, const YamlValue& value) = nullptr;
};

template <class R, std::size_t N>
class YamlRecordForm {
 public:
  constexpr YamlRecordForm(std::string_view type_name, const YamlField<R> (&fields)[N]) : type_name_(type_name) {
    for (std::size_t i = 0; i < N; ++i) {
      fields_[i] = fields[i];
      keys_[i] = fields[i].key;
    }
  }

  // Reads a mapping (or an empty value) into `record` by the rules of YamlValue::record.
  ReadStatus read(R& record, const YamlValue& value) const {
    return value.record(shape(), [&](std::size_t index, const YamlValue& v) { return fields_[index].read(record, v); });
  }

  // The declared position of `key`, or none for a key the record skips.
  std::optional<std::size_t> position(std::string_view key) const { return key_position(shape(), key); }

  constexpr RecordShape shape() const { return {type_name_, keys_}; }

 private:
  std::string_view type_name_;
  std::array<YamlField<R>, N> fields_{};
  std::array<RecordKey, N> keys_{};
};

namespace detail {

// The second argument of a row whose kind needs none.
struct NoForm {};
inline constexpr NoForm kNoForm{};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {
  using Item = T;
};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
  using Item = T;
};

template <class T, const auto& With>
ReadStatus read_as(T& out, const YamlValue& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    return assign(out, value.text());
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return assign(out, value.u32());
  } else if constexpr (std::is_same_v<T, bool>) {
    return assign(out, value.boolean());
  } else if constexpr (std::is_enum_v<T>) {
    auto word = value.word(With);
    if (!word) return std::unexpected(std::move(word.error()));
    out = static_cast<T>(*word);
    return {};
  } else if constexpr (IsOptional<T>::value) {
    if (value.is_absent()) {
      out.reset();
      return {};
    }
    typename IsOptional<T>::Item item{};
    if (auto ok = read_as<typename IsOptional<T>::Item, With>(item, value); !ok) return ok;
    out = std::move(item);
    return {};
  } else if constexpr (IsVector<T>::value) {
    return read_list(out, value, read_as<typename IsVector<T>::Item, With>);
  } else {
    static_assert(!std::is_same_v<std::remove_cvref_t<decltype(With)>, NoForm>,
                  "a nested record's row names the record's form");
    return With.read(out, value);
  }
}

template <auto Member, const auto& With>
ReadStatus read_member(member_pointer::OwnerOf<Member>& record, const YamlValue& value) {
  return read_as<member_pointer::ValueOf<Member>, With>(record.*Member, value);
}

}  // namespace detail

// A key that must be present.
template <auto Member, const auto& With = detail::kNoForm>
constexpr YamlField<member_pointer::OwnerOf<Member>> required(std::string_view key) {
  return {{key, true}, &detail::read_member<Member, With>};
}

// A key that may be left out: the member then keeps its starting value.
template <auto Member, const auto& With = detail::kNoForm>
constexpr YamlField<member_pointer::OwnerOf<Member>> defaulted(std::string_view key) {
  return {{key, false}, &detail::read_member<Member, With>};
}

}  // namespace fellgrove::yaml
