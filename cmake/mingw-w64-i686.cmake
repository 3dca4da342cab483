# Cross build for 32-bit Windows with Debian's MinGW-w64 toolchain (g++-mingw-w64-i686-posix):
# the program that the 32-bit Jet driver of every Windows can serve.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(TQ_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
