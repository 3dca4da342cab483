// SQLite files through the SQLite ODBC driver. The driver opens its own SQLite connections, so
// Jet's letter case reaches them as an automatic extension of the SQLite library the program
// shares with the driver.
#include <mutex>

#include "internal.hpp"
#include "odbc_connection.hpp"
#include "open_odbc.hpp"
#include "sqlite_connection.hpp"

namespace tq::engine {

namespace {

int RegisterOnConnect(::sqlite3* db, const char**, const void*) { return RegisterJetCollation(db); }

}  // namespace

std::shared_ptr<Connection> OpenSqliteThroughOdbc(const std::string& path,
                                                  std::chrono::milliseconds busyTimeout) {
  static std::once_flag registered;
  std::call_once(registered, [] {
    // SQLite calls every automatic extension as (db, error message, API routines).
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(RegisterOnConnect));
  });
  auto c = OdbcConnection::Open(path,
                                Engine::SqliteRowKeys() ? Dialect::For(Dialect::Kind::Sqlite)
                                                        : Dialect::SqliteWithoutRowKeys(),
                                busyTimeout);
  // The driver opens any file; reading the list of tables tells a database from anything else.
  try {
    c->Execute("SELECT count(*) FROM sqlite_schema");
  } catch (const Failure& f) {
    const int code = -f.number & 0xFF;
    if (code != SQLITE_NOTADB && code != SQLITE_CORRUPT) throw;
    throw Failure{
        engine_error::kNotADatabase, kEngineSource,
        "The file '" + path + "' is not an SQLite database (" + sqlite3_errstr(code) + ")."};
  }
  return c;
}

}  // namespace tq::engine
