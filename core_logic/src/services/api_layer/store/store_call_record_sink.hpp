#pragma once
// The call records' way into the element store: each `ApiCallRecord` becomes one new element
// (its element as the record holds it, with the blob made: the attribute envelope with the
// record's input source, locked) inserted with `insert_element`.
// Nothing is retried, updated or deleted; the store's error is the sink's error.
//
// The sink only borrows the store, which must outlive it. Safe to use from several calls at
// once: the store serialises its own writes.

#include "services/api_layer/calls/api_call_records.hpp"
#include "storage/storage_state.hpp"

namespace fellgrove::api {

// The element a call record is stored as.
Element api_call_record_element(const ApiCallRecord& record);

class StoreApiCallRecordSink final : public ApiCallRecordSink {
 public:
  explicit StoreApiCallRecordSink(StorageState& store) : store_(&store) {}
  Status insert_record(const ApiCallRecord& record) override;

 private:
  StorageState* store_;
};

}  // namespace fellgrove::api
