// Jet files on systems without the Access driver: the failure says where they can be used.
#include "internal.hpp"
#include "open_odbc.hpp"

namespace tq::engine {

std::shared_ptr<Connection> OpenJet(const std::string& path, std::chrono::milliseconds) {
  throw Failure{engine_error::kNotADatabase, kEngineSource,
                "The file '" + path +
                    "' is a Microsoft Jet/Access database, which this system cannot open: Jet "
                    "files are read and written by the Windows program (through the Microsoft "
                    "Access driver). Use the Windows program here, or convert the file to SQLite."};
}

void CreateJet(const std::string& path) {
  throw Failure{engine_error::kNoDriver, kEngineSource,
                "The Jet database '" + path +
                    "' cannot be created here: Jet files are created, read and written by the "
                    "Windows program (through the Microsoft Access driver)."};
}

}  // namespace tq::engine
