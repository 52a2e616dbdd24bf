#pragma once
// Tests of the API layer's store side: a real element store with the built-in element types in
// a temporary folder, opened with the given dimensions.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/storage_state.hpp"
#include "storage/tests/store_fixture.hpp"

namespace fellgrove::api::test {

class ApiStore {
 public:
  explicit ApiStore(std::vector<std::string> dimensions = {"APIs"}) {
    auto store = new_storage_state(testing::boot_config_in(folder_.path()), "Endpoint Test", "com.example.endpoints",
                                   std::span<const std::string>(dimensions));
    EXPECT_TRUE(store) << fmt_core_error(store.error());
    if (!store) return;
    auto opened = (*store)->initialize_storage();
    EXPECT_TRUE(opened) << fmt_core_error(opened.error());
    store_ = *store;
  }
  StorageState& operator*() const { return *store_; }
  StorageState* operator->() const { return store_.get(); }
  explicit operator bool() const { return store_ != nullptr; }
  testing::RawDatabase raw() const { return testing::RawDatabase(store_->database_path()); }

 private:
  testing::TempFolder folder_;
  std::shared_ptr<StorageState> store_;
};

}  // namespace fellgrove::api::test
