// The Windows API as this layer includes it: <windows.h> and the common controls, less the
// macro that would rename the program's own tq::MessageBox to MessageBoxW.
#pragma once

#include <windows.h>
// windows.h must come first.
#include <commctrl.h>

#undef MessageBox
