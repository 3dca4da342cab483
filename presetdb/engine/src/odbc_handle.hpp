// One ODBC handle (environment, connection or statement) with one owner: freed on destruction.
#pragma once

#include <string>
#include <utility>

#include "dialect.hpp"
#include "odbc_api.hpp"

namespace tq::engine {

class OdbcHandle {
 public:
  OdbcHandle() = default;
  // Allocates a handle of `type` under `parent` (SQL_NULL_HANDLE for an environment); throws a
  // failure when the driver manager refuses.
  OdbcHandle(SQLSMALLINT type, SQLHANDLE parent);
  OdbcHandle(OdbcHandle&& o) noexcept
      : type_(o.type_), handle_(std::exchange(o.handle_, nullptr)) {}
  OdbcHandle& operator=(OdbcHandle&& o) noexcept {
    if (this != &o) {
      Free();
      type_ = o.type_;
      handle_ = std::exchange(o.handle_, nullptr);
    }
    return *this;
  }
  ~OdbcHandle() { Free(); }

  SQLHANDLE get() const { return handle_; }
  SQLSMALLINT type() const { return type_; }
  OdbcDiagnostics Diagnostics() const;

 private:
  void Free() noexcept;
  SQLSMALLINT type_ = 0;
  SQLHANDLE handle_ = nullptr;
};

}  // namespace tq::engine
