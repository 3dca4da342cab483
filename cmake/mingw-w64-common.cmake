# What both MinGW-w64 toolchain files share; TQ_MINGW_TRIPLET names the target.
# TQ_MINGW_DEPS, when given, is a prefix of libraries built for the target (scripts/build-windows
# puts SQLite and GoogleTest there); find_package looks there as well as in the toolchain's own.
set(CMAKE_C_COMPILER ${TQ_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TQ_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TQ_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TQ_MINGW_TRIPLET} ${TQ_MINGW_DEPS})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TQ_MINGW_DEPS)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# A Windows machine has no MinGW runtime: libgcc, libstdc++ and winpthread go into the .exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
