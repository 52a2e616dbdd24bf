#pragma once
// Tests of the API layer's store side: a real element store with the built-in element types in
// a temporary folder, opened with the given dimensions.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/storage_state.hpp"
#include "storage/tests/store_fixture.hpp"

namespace fellgrove::api::test {

class ApiStore : public testing::BuiltinStore {
 public:
  explicit ApiStore(std::vector<std::string> dimensions = {"APIs"})
      : BuiltinStore(std::move(dimensions), "Endpoint Test") {}
  testing::RawDatabase raw() const { return testing::RawDatabase((**this).database_path()); }
};

}  // namespace fellgrove::api::test
