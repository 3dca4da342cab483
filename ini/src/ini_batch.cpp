// One read and at most one replacement for a run of entries of one INI file. The rules are
// those of the single calls (FindValue, ApplyWrite): only the file system work is shared.
#include "tq/ini_batch.hpp"

#include <filesystem>
#include <utility>

#include "tq/files.hpp"
#include "tq/ini.hpp"
#include "tq/pathnames.hpp"

namespace tq::ini {

namespace fs = std::filesystem;

Batch::Batch(std::string file) : file_(std::move(file)), target_(file_) {
  // A link is followed, so the file it names is replaced and the link stays.
  std::error_code ec;
  bool resolved = true;
  if (fs::is_symlink(PathFromUtf8(file_), ec)) {
    const fs::path real = fs::weakly_canonical(PathFromUtf8(file_), ec);
    if (ec) {
      resolved = false;
    } else {
      target_ = Utf8FromPath(real);
    }
  }
  WholeFile f = ReadWholeFile(target_);
  if (f.status == WholeFile::Status::kOk) {
    existed_ = true;
    info_ = f.info;
    contents_ = std::move(f.bytes);
    // The rename alone would replace a file that the program may not write.
    writable_ = resolved && MayWrite(target_, info_);
  } else if (f.status == WholeFile::Status::kMissing && resolved) {
    // A missing folder is not created.
    const fs::path path = PathFromUtf8(target_);
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    writable_ = fs::is_directory(folder, ec);
  }
}

std::string Batch::ReadString(std::string_view section, std::string_view key,
                              std::string_view fallback, std::size_t size) const {
  if (size == 0) return {};
  return StringValue(contents_ ? FindValue(*contents_, section, key) : std::nullopt, fallback,
                     size);
}

std::uint32_t Batch::ReadInt(std::string_view section, std::string_view key,
                             std::int32_t fallback) const {
  return IntValue(contents_ ? FindValue(*contents_, section, key) : std::nullopt, fallback);
}

bool Batch::WriteString(std::string_view section, std::string_view key,
                        const std::optional<std::string>& value) {
  if (!writable_) return false;
  Edit edit = ApplyWrite(contents_ ? std::optional<std::string_view>(*contents_) : std::nullopt,
                         section, key, value);
  switch (edit.result) {
    case Edit::Result::kUnchanged: return true;
    case Edit::Result::kRefused: return false;
    case Edit::Result::kChanged: break;
  }
  contents_ = std::move(edit.contents);
  changed_ = true;
  return true;
}

bool Batch::Commit() {
  if (!changed_) return true;
  // No flush: the rename alone keeps a killed or crashed program from leaving a torn file, and
  // the private-profile functions never flushed either.
  if (!ReplaceFileContents(target_, *contents_, existed_ ? &info_ : nullptr,
                           Durability::kRenameOnly)) {
    return false;
  }
  changed_ = false;
  if (!existed_) {
    // Later commits replace the file just made, keeping the mode it was made with.
    const WholeFile f = ReadWholeFile(target_);
    existed_ = f.status == WholeFile::Status::kOk;
    if (existed_) info_ = f.info;
  }
  return true;
}

}  // namespace tq::ini
