// The environment's INI procedures gathered on one file for a run of entries.
#include "tq/batched_ini_writes.hpp"

namespace tq {

BatchedIniWrites::BatchedIniWrites(Environment& env, const std::string& file) : env_(env) {
  if (env_.iniBatch_) return;
  // Reading the file cannot fail: an unreadable file reads as missing and refuses each write.
  env_.iniBatch_.emplace(file);
  open_ = true;
}

BatchedIniWrites::~BatchedIniWrites() {
  // The saves were reported as made when they were made: they reach the file.
  if (open_) Procedure::Quiet().Do([&] { Commit(); });
}

bool BatchedIniWrites::Commit() {
  if (!open_) return true;
  open_ = false;
  ini::Batch batch = std::move(*env_.iniBatch_);
  env_.iniBatch_.reset();
  return batch.Commit();
}

}  // namespace tq
