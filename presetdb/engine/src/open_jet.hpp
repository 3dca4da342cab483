// Opening a Jet (Access) database file: through ODBC and the Access driver on Windows; on other
// systems a clear failure, as no Jet driver exists there.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "connection.hpp"

namespace tq::engine {

// The connection to the Jet file at `path`, which exists and begins with a Jet or ACE header.
// Throws a failure naming the file when it cannot be opened.
std::shared_ptr<Connection> OpenJet(const std::string& path, std::chrono::milliseconds busyTimeout);

}  // namespace tq::engine
