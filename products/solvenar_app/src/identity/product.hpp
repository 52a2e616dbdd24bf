#pragma once
// The product's fixed identity: the literals that program start, the setup step, the product
// metadata command, the boot contract and the application context all carry with the same
// values. It includes nothing of the product, so every folder of it may read it.

#include <array>
#include <string_view>

namespace solvenar::product {

inline constexpr std::string_view kName = "Solvenar App";
inline constexpr std::string_view kIdentifier = "com.quorvane.solvenarapp";
inline constexpr std::string_view kVersion = "1.0.4";

inline constexpr std::array<std::string_view, 7> kDimensions = {"Users",   "Settings", "IAM",     "APIs",
                                                                "Content", "Veyrith",  "Orlendel"};

inline constexpr std::string_view kCloudNamespace = "fellgrove.cloud.com-quorvane-solvenarapp";
inline constexpr std::string_view kDecentralizedNamespace = "fellgrove.decentralized.com-quorvane-solvenarapp";
inline constexpr std::string_view kCrdtNamespace = "fellgrove.crdt.com-quorvane-solvenarapp";

inline constexpr std::string_view kSharedSpaceSingular = "shared space";
inline constexpr std::string_view kSharedSpacePlural = "shared spaces";
inline constexpr std::string_view kGlobalDirectoryLabel = "Global User Directory";

}  // namespace solvenar::product
