/*
 * Builds the program's standard failure values and carries out the Procedure guard's handling.
 * Handle applies the guard's policy: a quiet guard only runs its after-failure action, while any
 * other guard counts each distinct failure, reports it, and ends the program when the dispatcher
 * says so or the repeat limit is reached. FromException turns library exceptions into failures
 * with the run-time source.
 */
#include "tq/failure.hpp"

#include <filesystem>
#include <new>
#include <system_error>

namespace tq {
namespace {

// A path's UTF-8 text; string() would give the ANSI code page's on Windows.
std::string Utf8Text(const std::filesystem::path& path) {
  // u8string yields char8_t; copying its bytes into std::string keeps them UTF-8.
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

Failure InvalidArgument(std::string what) {
  return {failure_number::kInvalidArgument, kRuntimeSource, std::move(what)};
}
Failure Overflow() { return {failure_number::kOverflow, kRuntimeSource, "Overflow"}; }
Failure SubscriptOutOfRange() {
  return {failure_number::kSubscript, kRuntimeSource, "Subscript out of range"};
}
Failure TypeMismatch() { return {failure_number::kTypeMismatch, kRuntimeSource, "Type mismatch"}; }

void Procedure::Handle(const Failure& f) {
  if (policy_ == OnFailure::kQuiet) {
    if (afterFailure_) afterFailure_();
    return;
  }
  // The unit separator between number, source and description keeps keys such as source "ab" plus
  // description "c" apart from "a" plus "bc".
  std::int32_t& times =
      reported_[std::to_string(f.number) + '\x1f' + f.source + '\x1f' + f.description];
  ++times;
  if (reporter_->Report(f, name_, policy_ == OnFailure::kFatal) == kEndProgram) {
    reporter_->EndProgram();
  }
  // Checked after the report, so the 65,536th report is still logged before the fault text ends
  // the program.
  if (times >= kRepeatLimit) {
    reporter_->ReportFault(name_ + ": the failure \"" + f.description + "\" (Nr. " +
                           std::to_string(f.number) + ") repeats without end (" +
                           std::to_string(times) + " times); the program ends.");
    reporter_->EndProgram();
  }
}

Failure Procedure::FromException(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e))
    return {failure_number::kOutOfMemory, kRuntimeSource, "Out of memory"};
  if (const auto* fe = dynamic_cast<const std::filesystem::filesystem_error*>(&e)) {
    return {failure_number::kPathFileAccess, kRuntimeSource,
            "Path/File access error: " + Utf8Text(fe->path1()) + ": " + fe->code().message()};
  }
  // For instance std::vector::at or std::map::at past its range; any other std::exception becomes
  // number 5 with its what() text.
  if (dynamic_cast<const std::out_of_range*>(&e)) return SubscriptOutOfRange();
  return {failure_number::kInvalidArgument, kRuntimeSource, e.what()};
}

}  // namespace tq
