// Jet files on Windows: through ODBC and the Access driver, in Jet's own dialect.
#include "odbc_connection.hpp"
#include "open_odbc.hpp"

namespace tq::engine {

std::shared_ptr<Connection> OpenJet(const std::string& path,
                                    std::chrono::milliseconds busyTimeout) {
  return OdbcConnection::Open(path, Dialect::For(Dialect::Kind::Jet), busyTimeout);
}

}  // namespace tq::engine
