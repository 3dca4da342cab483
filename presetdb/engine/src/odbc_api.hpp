// The ODBC headers, as each system provides them: the Windows SDK's need windows.h first, and
// only Windows programs create Jet files through the driver's setup functions (odbcinst.h).
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>
#ifdef _WIN32
#include <odbcinst.h>
#endif
