/*
 * Turns the command registry into allow and deny permissions, adds those of the URL opener, and
 * flattens what one capability names into a table keyed by command. Manifests come first, then the
 * capability, then the resolution that joins them; later checks only read the result. A call is
 * decided by command, page origin and window label, while the opener's URL patterns sit apart as
 * scopes and are matched by the same glob function.
 */
#include "lib/permissions.hpp"

#include <functional>

namespace solvenar {

std::map<std::string, PermissionManifest, std::less<>> build_manifests(const CommandRegistry& registry) {
  std::map<std::string, PermissionManifest, std::less<>> manifests;
  PermissionManifest& app = manifests[std::string(kApplicationManifest)];
  for (const CommandSpec& row : registry.rows()) {
    const std::string k = kebab_name(row.name);
    app.permissions["allow-" + k] = Permission{"allow-" + k, {std::string(row.name)}, {}, {}};
    // Building a deny permission refuses nothing by itself; it takes effect once a capability
    // names it.
    app.permissions["deny-" + k] = Permission{"deny-" + k, {}, {std::string(row.name)}, {}};
  }

  PermissionManifest& opener = manifests[std::string(kOpenerManifest)];
  opener.permissions["allow-open-url"] = Permission{"allow-open-url", {std::string(kOpenUrlCommand)}, {}, {}};
  std::vector<nlohmann::json> urls;
  for (const char* pattern : {"mailto:*", "tel:*", "http://*", "https://*"}) urls.push_back({{"url", pattern}});
  opener.permissions["allow-default-urls"] = Permission{"allow-default-urls", {}, {}, urls};
  // The set needs both members: the first grants the command and carries no scope, the second
  // carries the URL patterns and grants no command.
  opener.default_set = PermissionSet{"default", "", {"allow-open-url", "allow-default-urls"}};
  return manifests;
}

Capability default_capability(const CommandRegistry& registry) {
  Capability cap{"default", {"*"}, true, {std::string(kOpenerManifest) + ":default"}};
  for (const CommandSpec& row : registry.rows()) cap.permissions.push_back("allow-" + kebab_name(row.name));
  return cap;
}

// Ids that match nothing are skipped without an error, so a misspelt permission grants nothing.
ResolvedPermissionTable resolve(const std::map<std::string, PermissionManifest, std::less<>>& manifests,
                                const Capability& capability) {
  ResolvedPermissionTable table;
  const ResolvedCommand grant{capability.local, capability.windows};

  // Declared before it is assigned so that the lambda can capture it and call itself for the
  // members of a set.
  std::function<void(const std::string&, const PermissionManifest&, const std::string&)> expand;
  expand = [&](const std::string& manifest_key, const PermissionManifest& manifest, const std::string& id) {
    // A permission is looked up before a set, so it wins when both have the same id.
    if (auto p = manifest.permissions.find(id); p != manifest.permissions.end()) {
      for (const auto& c : p->second.allow) table.allowed[c].push_back(grant);
      for (const auto& c : p->second.deny) table.denied[c].push_back(grant);
      for (const auto& s : p->second.scope_allow) table.global_scopes[manifest_key].push_back(s);
      return;
    }
    const PermissionSet* set = nullptr;
    if (id == "default" && manifest.default_set) set = &*manifest.default_set;
    // Runs after the default set was picked, so an entry named "default" in the sets replaces it.
    if (auto s = manifest.sets.find(id); s != manifest.sets.end()) set = &s->second;
    if (set == nullptr) return;
    for (const auto& member : set->permissions) expand(manifest_key, manifest, member);
  };

  for (const std::string& named : capability.permissions) {
    std::string manifest_key(kApplicationManifest);
    std::string id = named;
    // "opener:default" splits into manifest "opener" and id "default"; a bare "allow-x" keeps the
    // application's manifest.
    if (auto colon = named.find(':'); colon != std::string::npos) {
      manifest_key = named.substr(0, colon);
      id = named.substr(colon + 1);
    }
    if (auto m = manifests.find(manifest_key); m != manifests.end()) expand(manifest_key, m->second, id);
  }
  return table;
}

// Greedy match that backtracks to the latest star only. For "*ab" on "aab" the star first takes
// nothing, 'b' fails against the second 'a', the star then takes one character and "ab" matches
// the rest.
bool glob_match(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the latest star swallows one more character and matching resumes just after
      // it.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Text is used up, so the pattern must be too, trailing stars aside: "ab*" matches "ab", "abc"
  // does not.
  return p == pattern.size();
}

bool ResolvedPermissionTable::check(std::string_view key, bool local, std::string_view window_label) const {
  auto matches = [&](const std::vector<ResolvedCommand>& entries) {
    for (const auto& e : entries) {
      if (e.local != local) continue;
      for (const auto& w : e.windows) {
        if (glob_match(w, window_label)) return true;
      }
    }
    return false;
  };
  // Denials are tested first, so a matching deny wins over any grant of the same command.
  if (auto d = denied.find(std::string(key)); d != denied.end() && matches(d->second)) return false;
  auto a = allowed.find(std::string(key));
  return a != allowed.end() && matches(a->second);
}

const ResolvedPermissionTable& permission_table() {
  // Initialising a local static is thread-safe, so callers racing on first use wait for one
  // finished table.
  static const ResolvedPermissionTable table =
      resolve(build_manifests(command_registry()), default_capability(command_registry()));
  return table;
}

std::string acl_refusal_text(std::string_view name) { return "Command " + std::string(name) + " not allowed by ACL"; }

// A table without opener scopes admits no URL.
bool url_in_opener_scope(const ResolvedPermissionTable& table, std::string_view url) {
  auto scope = table.global_scopes.find(std::string(kOpenerManifest));
  if (scope == table.global_scopes.end()) return false;
  for (const auto& value : scope->second) {
    if (value.contains("url") && glob_match(value["url"].get<std::string>(), url)) return true;
  }
  return false;
}

// Resolves afresh from the given registry instead of reading the program's table, so it can
// describe any registry.
nlohmann::ordered_json permissions_document(const CommandRegistry& registry) {
  const auto manifests = build_manifests(registry);
  const Capability cap = default_capability(registry);
  const ResolvedPermissionTable table = resolve(manifests, cap);
  nlohmann::ordered_json doc;
  for (const auto& [key, manifest] : manifests) {
    nlohmann::ordered_json m;
    if (manifest.default_set) m["default"] = manifest.default_set->permissions;
    for (const auto& [id, p] : manifest.permissions) {
      nlohmann::ordered_json perm;
      perm["commands"]["allow"] = p.allow;
      perm["commands"]["deny"] = p.deny;
      if (!p.scope_allow.empty()) perm["scope"]["allow"] = p.scope_allow;
      m["permissions"][id] = perm;
    }
    doc["manifests"][key] = m;
  }
  doc["capabilities"][cap.identifier] = {{"windows", cap.windows}, {"local", cap.local}, {"permissions", cap.permissions}};
  for (const auto& [key, entries] : table.allowed) doc["resolved"]["allowed"].push_back(key);
  // Written as an empty array because the default capability names only allow permissions and the
  // opener's default set, none of which deny a command.
  doc["resolved"]["denied"] = nlohmann::ordered_json::array();
  for (const auto& [facility, values] : table.global_scopes) doc["resolved"]["globalScopes"][facility] = values;
  return doc;
}

}  // namespace solvenar
