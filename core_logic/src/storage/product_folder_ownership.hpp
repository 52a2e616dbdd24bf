#pragma once
// The product folder as the running account's alone, checked at start before anything in it is
// read or written (as ssh refuses a key folder others can change): an account that owns the
// folder or anything in it, or that may write one of them, could have planted what the store
// would read, or read what it writes. Narrowing the modes afterwards would not undo either.

#include <filesystem>

#include "support/core_error.hpp"
#include "support/private_files.hpp"

namespace fellgrove {

// Security error naming the first such entry of `product_dir` and what to do about it; an
// error of the system (a folder that cannot be listed) as a Storage error.
Status check_product_folder_ownership(const std::filesystem::path& product_dir);

// The refusal's text for `entry`, found in `product_dir`.
CoreError foreign_product_entry_error(const std::filesystem::path& product_dir, const ForeignEntry& entry);

}  // namespace fellgrove
