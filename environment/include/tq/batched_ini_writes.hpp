// A run of reads and writes of one INI file through the environment's INI procedures, made with
// one read of the file and one replacement instead of one of each per entry.
#pragma once

#include <string>

#include "tq/environment.hpp"

namespace tq {

// While it lives, LoadIniString, LoadIniInteger, LoadIniBoolean and SaveIni of `env` work on
// `file` in memory, each with the result it gives call by call (the same failures, the same
// reports), and the file is replaced once with every write: by Commit, or when the object ends.
// Ending without Commit (the program ends part-way) still writes what was saved, as single
// writes would already have. Other files are read and written as always. While another batch
// is open this one gathers nothing and each call goes to the file.
class BatchedIniWrites {
 public:
  BatchedIniWrites(Environment& env, const std::string& file);
  ~BatchedIniWrites();
  BatchedIniWrites(const BatchedIniWrites&) = delete;
  BatchedIniWrites& operator=(const BatchedIniWrites&) = delete;

  // Replaces the file with the writes made so far and ends the batch: later calls go to the
  // file. False when the replacement failed; the file then keeps its old bytes.
  bool Commit();

 private:
  Environment& env_;
  bool open_ = false;
};

}  // namespace tq
