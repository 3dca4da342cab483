// Opening a database file through ODBC: a Jet (Access) file through the Access driver where the
// system has one (Windows); on other systems a Jet file is a clear failure. SQLite files go
// through ODBC only when a test or benchmark asks for it (Engine::SetSqliteThroughOdbc).
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "connection.hpp"

namespace tq::engine {

// The connection to the Jet file at `path`, which exists and begins with a Jet or ACE header.
// Throws a failure naming the file when it cannot be opened.
std::shared_ptr<Connection> OpenJet(const std::string& path, std::chrono::milliseconds busyTimeout);

// Creates the empty Jet file `path` (see Engine::CreateJetDatabase).
void CreateJet(const std::string& path);

// The connection to the SQLite file at `path` through the SQLite ODBC driver, with Jet's letter
// case known to it as to the SQLite layer.
std::shared_ptr<Connection> OpenSqliteThroughOdbc(const std::string& path,
                                                  std::chrono::milliseconds busyTimeout);

}  // namespace tq::engine
