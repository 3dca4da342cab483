// ODBC handles and the driver's diagnostics.
#include "odbc_handle.hpp"

#include "internal.hpp"

namespace tq::engine {

// On failure handle_ is set back to null, so no half-set handle is freed.
OdbcHandle::OdbcHandle(SQLSMALLINT type, SQLHANDLE parent) : type_(type) {
  if (!SQL_SUCCEEDED(SQLAllocHandle(type, parent, &handle_))) {
    handle_ = nullptr;
    throw Failure{engine_error::kOdbc, kEngineSource,
                  "The ODBC driver manager cannot allocate a handle (out of memory, or no "
                  "driver manager installed)."};
  }
}

// Nulling the handle makes a second Free, or one after a move, do nothing.
void OdbcHandle::Free() noexcept {
  if (handle_ != nullptr) SQLFreeHandle(type_, handle_);
  handle_ = nullptr;
}

// Reads at most 15 records and stops at the first that cannot be read. The state and native code
// come from record 1 only, and every record's message joins with "; ".
OdbcDiagnostics OdbcHandle::Diagnostics() const {
  OdbcDiagnostics d;
  for (SQLSMALLINT record = 1; record < 16; ++record) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR text[1024] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(type_, handle_, record, state, &native, text,
                                     static_cast<SQLSMALLINT>(sizeof text), &length)))
      break;
    if (record == 1) {
      d.state = reinterpret_cast<const char*>(state);
      d.native = native;
    } else {
      d.message += "; ";
    }
    d.message += reinterpret_cast<const char*>(text);
  }
  return d;
}

}  // namespace tq::engine
