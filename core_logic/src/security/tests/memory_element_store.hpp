/*
 * Keeps elements in a vector, with cached copies and engine metadata in two maps. Each store
 * operation takes the mutex, lets refuse() consult the failure hook, and only then changes or
 * reads the data, so a refused operation leaves the store as it was. Lookups scan in insertion
 * order, so the first of several matches is answered, and results are copies that stay valid after
 * the lock is released. The test-access methods take the lock too but bypass the hook.
 */
#pragma once
// A test double of the element store: elements in insertion order, keyed by (type, id), with
// the store's answers for the operations the account and settings services use, and switches
// that make one operation fail with a given error. Single-threaded tests only need no lock,
// but it takes one so concurrency tests may share it.

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "security/store_access.hpp"
#include "support/json_text.hpp"

namespace fellgrove::testing {

class MemoryElementStore : public ElementStoreAccess {
 public:
  // A hook that may refuse an operation: given the operation's name ("insert", "update",
  // "delete", "list_by_type", "list_by_owner", "find_by_topic", "find_by_meta", "get",
  // "find_setting", "cache", "get_meta", "set_meta") and the element (or nothing), answers an
  // error to return instead.
  using FailureHook = std::function<std::optional<CoreError>(std::string_view op, const Element* element)>;
  // Unset by default, so nothing is refused. It runs with the mutex held; as that mutex is
  // recursive, the hook may call test-access methods such as all() on the same thread. Calling a
  // store operation from it would enter the hook again. The member itself is not guarded, so set
  // it before other threads use the store.
  FailureHook fail_when;

  Result<std::optional<Element>> get_element(std::string_view id, std::string_view type) override {
    std::lock_guard g(mutex_);
    if (auto e = refuse("get", nullptr)) return fail(*e);
    const Element* found = lookup(id, type);
    return found ? std::optional<Element>(*found) : std::nullopt;
  }
  Status insert_element(const Element& element) override {
    std::lock_guard g(mutex_);
    if (auto e = refuse("insert", &element)) return fail(*e);
    // Uniqueness is by type and id together: the same id may be inserted again under another type.
    if (lookup(element.element_id, element.element_type)) {
      return fail(CoreError::storage("UNIQUE constraint failed: element_id"));
    }
    elements_.push_back(element);
    return {};
  }
  Status update_element(const Element& element) override {
    std::lock_guard g(mutex_);
    if (auto e = refuse("update", &element)) return fail(*e);
    // The match is overwritten in place, so it keeps its position in the insertion order. An
    // unknown element is an error and is not added.
    for (Element& stored : elements_) {
      if (stored.element_id == element.element_id && stored.element_type == element.element_type) {
        stored = element;
        return {};
      }
    }
    return fail(CoreError::storage(
        fmt::format("Element not found for update: {} ({})", element.element_id, element.element_type)));
  }
  Status delete_element(std::string_view id, std::string_view type) override {
    std::lock_guard g(mutex_);
    // The hook gets the stored element, or null when there is none. Without a refusal, deleting an
    // absent element succeeds, and a cached copy under the same key is dropped as well.
    if (auto e = refuse("delete", lookup(id, type))) return fail(*e);
    std::erase_if(elements_, [&](const Element& s) { return s.element_id == id && s.element_type == type; });
    cached_.erase(key_of(type, id));
    return {};
  }
  Status cache_element(const Element& element) override {
    std::lock_guard g(mutex_);
    if (auto e = refuse("cache", &element)) return fail(*e);
    // Cached elements live apart from elements_: the lookups and queries do not see them, only
    // cached() does.
    cached_[key_of(element.element_type, element.element_id)] = element;
    return {};
  }
  Result<std::vector<Element>> list_elements_by_type(std::string_view type) override {
    std::lock_guard g(mutex_);
    if (auto e = refuse("list_by_type", nullptr)) return fail(*e);
    return select([&](const Element& s) { return s.element_type == type; });
  }
  Result<std::vector<Element>> list_elements_by_owner_and_type(std::string_view owner, std::string_view type) override {
    std::lock_guard g(mutex_);
    if (auto e = refuse("list_by_owner", nullptr)) return fail(*e);
    // An element without an owner matches no owner, not even the empty string, because an empty
    // optional differs from any value.
    return select([&](const Element& s) { return s.element_type == type && s.element_owner_id == owner; });
  }
  Result<std::optional<Element>> find_element_by_topic(std::string_view type, std::string_view topic) override {
    std::lock_guard g(mutex_);
    if (auto e = refuse("find_by_topic", nullptr)) return fail(*e);
    for (const Element& s : elements_) {
      if (s.element_type == type && s.element_topic == topic) return std::optional<Element>(s);
    }
    return std::optional<Element>();
  }
  // Understands paths of the form "$.member".
  Result<std::vector<Element>> find_elements_by_meta(std::string_view type, std::string_view path,
                                                     std::string_view value) override {
    std::lock_guard g(mutex_);
    if (auto e = refuse("find_by_meta", nullptr)) return fail(*e);
    // Drops the leading "$.", so "$.email" looks up "email". The rest is taken as one member name:
    // "$.a.b" looks for a member called "a.b", not for a nested one. A path shorter than two
    // characters makes substr throw.
    const std::string member(path.substr(2));
    return select([&](const Element& s) {
      if (s.element_type != type || !s.element_meta_data) return false;
      // Metadata that does not parse, or whose member is absent or not a string, counts as no
      // match rather than as an error.
      auto parsed = json::parse_json(*s.element_meta_data);
      if (!parsed || !parsed->is_object()) return false;
      const auto it = parsed->find(member);
      return it != parsed->end() && it->is_string() && it->get<std::string>() == value;
    });
  }
  Result<std::optional<Element>> find_owned_setting_element(std::string_view owner, std::string_view type,
                                                            std::string_view text) override {
    std::lock_guard g(mutex_);
    if (auto e = refuse("find_setting", nullptr)) return fail(*e);
    for (const Element& s : elements_) {
      if (s.element_type != type || s.element_owner_id != owner || !s.element_meta_data) continue;
      // Compared before parsing, so metadata that is no JSON object can still match by its whole
      // text.
      if (*s.element_meta_data == text) return std::optional<Element>(s);
      auto parsed = json::parse_json(*s.element_meta_data);
      if (!parsed || !parsed->is_object()) continue;
      const auto name = parsed->find("setting_name");
      if (name != parsed->end() && name->is_string()) {
        if (name->get<std::string>() == text) return std::optional<Element>(s);
        // A text setting_name settles the matter, and group_path is tried only without one. With
        // setting_name "theme" and group_path "ui", the element is found by "theme" but not by
        // "ui".
        continue;
      }
      const auto group = parsed->find("group_path");
      if (group != parsed->end() && group->is_string() && group->get<std::string>() == text) {
        return std::optional<Element>(s);
      }
    }
    return std::optional<Element>();
  }
  Result<std::optional<std::string>> get_engine_metadata(std::string_view key) override {
    std::lock_guard g(mutex_);
    if (auto e = refuse("get_meta", nullptr)) return fail(*e);
    const auto it = metadata_.find(std::string(key));
    return it == metadata_.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  Status set_engine_metadata(std::string_view key, std::string_view value) override {
    std::lock_guard g(mutex_);
    if (auto e = refuse("set_meta", nullptr)) return fail(*e);
    metadata_[std::string(key)] = std::string(value);
    return {};
  }

  // Test access.
  std::vector<Element> all() {
    std::lock_guard g(mutex_);
    return elements_;
  }
  std::vector<Element> of_type(std::string_view type) {
    std::lock_guard g(mutex_);
    return select([&](const Element& s) { return s.element_type == type; });
  }
  std::optional<Element> cached(std::string_view type, std::string_view id) {
    std::lock_guard g(mutex_);
    const auto it = cached_.find(key_of(type, id));
    return it == cached_.end() ? std::nullopt : std::optional<Element>(it->second);
  }
  // Adds without a uniqueness check, so a type and id pair may end up stored twice; lookup then
  // answers the first, while delete_element removes both.
  void put(Element element) {
    std::lock_guard g(mutex_);
    elements_.push_back(std::move(element));
  }
  // Unlike update_element, this does nothing when no element matches, and overwrites all matches
  // when there are several.
  void replace(const Element& element) {
    std::lock_guard g(mutex_);
    for (Element& stored : elements_) {
      if (stored.element_id == element.element_id && stored.element_type == element.element_type) stored = element;
    }
  }

 private:
  // The type comes first here but the id comes first in lookup; both are string views, so swapped
  // arguments would still compile.
  static std::string key_of(std::string_view type, std::string_view id) { return fmt::format("{}:{}", type, id); }

  std::optional<CoreError> refuse(std::string_view op, const Element* element) {
    return fail_when ? fail_when(op, element) : std::nullopt;
  }
  // The pointer leads into elements_, so it holds only while the caller keeps the mutex and the
  // vector is not changed.
  const Element* lookup(std::string_view id, std::string_view type) const {
    for (const Element& s : elements_) {
      if (s.element_id == id && s.element_type == type) return &s;
    }
    return nullptr;
  }
  // The caller must already hold the mutex. Matches are copied in insertion order.
  template <class Pred>
  std::vector<Element> select(Pred pred) const {
    std::vector<Element> out;
    std::copy_if(elements_.begin(), elements_.end(), std::back_inserter(out), pred);
    return out;
  }

  std::recursive_mutex mutex_;
  std::vector<Element> elements_;
  std::map<std::string, Element> cached_;
  std::map<std::string, std::string> metadata_;
};

}  // namespace fellgrove::testing
