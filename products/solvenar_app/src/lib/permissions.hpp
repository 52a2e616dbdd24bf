#pragma once
// The command permission table. Built once from the command registry and the one capability,
// "default", and only read afterwards (safe from any thread):
//  - the application's manifest: "allow-<kebab>" and "deny-<kebab>" for every command;
//  - the URL opener's manifest, whose default set grants opening http, https, mailto and tel
//    addresses;
//  - the resolved table that the shell consults at every call.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/command_registry.hpp"

namespace solvenar {

struct Permission {
  std::string identifier;
  std::vector<std::string> allow;  // command keys
  std::vector<std::string> deny;
  std::vector<nlohmann::json> scope_allow;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission> permissions;  // by identifier
  std::map<std::string, PermissionSet> sets;
};

struct Capability {
  std::string identifier;
  std::vector<std::string> windows;  // label patterns
  bool local = true;
  std::vector<std::string> permissions;  // bare ids (application) or "<manifest>:<id>"
};

struct ResolvedCommand {
  bool local = true;
  std::vector<std::string> windows;
};

struct ResolvedPermissionTable {
  std::map<std::string, std::vector<ResolvedCommand>> allowed;
  std::map<std::string, std::vector<ResolvedCommand>> denied;
  // Facility -> allowed scope values ({"url": pattern}).
  std::map<std::string, std::vector<nlohmann::json>> global_scopes;

  // Granted: a page loaded from the embedded files (`local`) in window `window_label` may call
  // `key`. Names not in the table are refused.
  bool check(std::string_view key, bool local, std::string_view window_label) const;
};

inline constexpr std::string_view kApplicationManifest = "__app__";
inline constexpr std::string_view kOpenerManifest = "opener";
inline constexpr std::string_view kOpenUrlCommand = "plugin:opener|open_url";

std::map<std::string, PermissionManifest, std::less<>> build_manifests(const CommandRegistry& registry);
Capability default_capability(const CommandRegistry& registry);
ResolvedPermissionTable resolve(const std::map<std::string, PermissionManifest, std::less<>>& manifests,
                                const Capability& capability);

// The program's table, resolved once on first use.
const ResolvedPermissionTable& permission_table();

// "Command <name> not allowed by ACL".
std::string acl_refusal_text(std::string_view name);

// Simple glob: "*" matches any run of characters.
bool glob_match(std::string_view pattern, std::string_view text);

// Whether the opener's scope admits `url` (the patterns "mailto:*", "tel:*", "http://*",
// "https://*").
bool url_in_opener_scope(const ResolvedPermissionTable& table, std::string_view url);

// The manifests, capability and resolved table as one JSON document, for inspection.
nlohmann::ordered_json permissions_document(const CommandRegistry& registry);

}  // namespace solvenar
