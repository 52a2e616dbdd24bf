#include "lib/pending_states.hpp"

#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

namespace solvenar::standin {
namespace {

bool is_reverse_dns(std::string_view id) {
  if (id.empty() || id.front() == '.' || id.back() == '.' || id.find('.') == std::string_view::npos) return false;
  char previous = '.';
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!ok || (c == '.' && previous == '.')) return false;
    previous = c;
  }
  return true;
}

std::string dashed(std::string_view identifier) {
  std::string out(identifier);
  for (char& c : out) {
    if (c == '.') c = '-';
  }
  return out;
}

}  // namespace

NamespaceRecord derive_namespaces(std::string_view identifier) {
  const std::string d = dashed(identifier);
  return {std::string(identifier), "fellgrove.cloud." + d, "fellgrove.decentralized." + d, "fellgrove.crdt." + d};
}

fellgrove::Result<StorageState> new_storage_state(const fellgrove::BootConfig& config, std::string_view product_name,
                                                  std::optional<std::string_view> identifier,
                                                  std::span<const std::string_view> dimensions) {
  StorageState state;
  if (identifier) {
    if (!is_reverse_dns(*identifier)) {
      return fellgrove::fail(fellgrove::CoreError::validation(fmt::format(
          "Invalid product identifier '{}'. Expected lowercase reverse-DNS style (for example: com.fellgrove.core).",
          *identifier)));
    }
    state.namespaces = derive_namespaces(*identifier);
  }
  for (auto d : dimensions) state.dimensions.emplace_back(d);

  std::filesystem::path base;
  if (auto folder = fellgrove::configured_user_data_folder(config)) {
    base = *folder;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0')
      return fellgrove::fail(fellgrove::CoreError::storage("Could not find User Documents directory"));
    base = std::filesystem::path(home) / "Documents";
  }
  state.product_folder = base / fmt::format("My {} Files", product_name);
  std::error_code ec;
  std::filesystem::create_directories(state.product_folder, ec);
  if (ec || !std::filesystem::is_directory(state.product_folder, ec)) {
    return fellgrove::fail(fellgrove::CoreError::storage("Failed to create product directory: " +
                                                         (ec ? ec.message() : std::string("not a directory"))));
  }
  return state;
}

fellgrove::Status check_isolation_contract(const NamespaceRecord& found, std::string_view identifier,
                                           std::string_view cloud, std::string_view decentralized,
                                           std::string_view crdt) {
  auto differ = [](std::string_view what, std::string_view expected, std::string_view got) {
    return fellgrove::fail(
        fellgrove::CoreError::validation(fmt::format("{} mismatch. Expected '{}', found '{}'", what, expected, got)));
  };
  if (found.identifier != identifier) return differ("Product identifier", identifier, found.identifier);
  if (found.cloud != cloud) return differ("Cloud namespace", cloud, found.cloud);
  if (found.decentralized != decentralized) return differ("Decentralized namespace", decentralized, found.decentralized);
  if (found.crdt != crdt) return differ("CRDT namespace", crdt, found.crdt);
  return {};
}

ProductBootContract product_boot_contract() {
  return {{"Users", "Settings", "IAM", "APIs", "Content", "Veyrith", "Orlendel"}, {"LastACIMLocation"}};
}

}  // namespace solvenar::standin
