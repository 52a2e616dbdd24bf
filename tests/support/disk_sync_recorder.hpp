#pragma once
// Sees how the code under test makes its writes reach the disk: every sync of a file or folder
// (fsync, fdatasync) by the path it names, and every rename, in the order they were made. The
// test program's own definitions of these three stand in front of the C library's for the whole
// program (each still does its work); a recorder keeps those made between its start and its
// end, on any thread. One recorder at a time.
//
//   DiskSyncRecorder disk;
//   ... write ...
//   EXPECT_EQ(disk.events(), (std::vector<std::string>{"sync /f/a.tmp", "rename /f/a.tmp -> /f/a", "sync /f"}));

#include <string>
#include <vector>

namespace fellgrove::testing {

class DiskSyncRecorder {
 public:
  DiskSyncRecorder();
  ~DiskSyncRecorder();
  DiskSyncRecorder(const DiskSyncRecorder&) = delete;
  DiskSyncRecorder& operator=(const DiskSyncRecorder&) = delete;

  // "sync PATH" and "rename FROM -> TO", oldest first.
  std::vector<std::string> events() const;
  void clear();
};

}  // namespace fellgrove::testing
