// The ODBC headers, as each system provides them: the Windows SDK's need windows.h first.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>
