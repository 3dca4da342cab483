// Jet files on Windows: through ODBC and the Access driver, in Jet's own dialect; new files
// through the driver's setup function.
#include "internal.hpp"
#include "odbc_connection.hpp"
#include "odbc_text.hpp"
#include "open_odbc.hpp"

namespace tq::engine {

std::shared_ptr<Connection> OpenJet(const std::string& path,
                                    std::chrono::milliseconds busyTimeout) {
  return OdbcConnection::Open(path, Dialect::For(Dialect::Kind::Jet), busyTimeout);
}

void CreateJet(const std::string& path) {
  const Dialect jet = Dialect::For(Dialect::Kind::Jet);
  std::string said;
  for (const std::string& driver : jet.Drivers()) {
    // The attributes are a list of texts each ended by a NUL, the list by a second NUL.
    WideText attributes = ToWide("CREATE_DB=\"" + path + "\" General");
    attributes.push_back(0);
    attributes.push_back(0);
    WideText name = ToWide(driver);
    name.push_back(0);
    if (SQLConfigDataSourceW(nullptr, ODBC_ADD_DSN, reinterpret_cast<LPCWSTR>(name.data()),
                             reinterpret_cast<LPCWSTR>(attributes.data())))
      return;
    DWORD code = 0;
    WCHAR message[512] = {};
    WORD length = 0;
    if (SQLInstallerErrorW(1, &code, message, 511, &length) == SQL_SUCCESS)
      said = FromWide(reinterpret_cast<const SQLWCHAR*>(message), length);
    // A driver that is not registered ("component not found") or not known by that name: the
    // next one is tried.
    if (code != ODBC_ERROR_COMPONENT_NOT_FOUND && code != ODBC_ERROR_INVALID_NAME) {
      throw Failure{
          engine_error::kOdbc, kEngineSource,
          "The Jet database '" + path + "' cannot be created through \"" + driver + "\": " + said};
    }
  }
  throw Failure{engine_error::kNoDriver, kEngineSource, jet.NoDriverText(path)};
}

}  // namespace tq::engine
