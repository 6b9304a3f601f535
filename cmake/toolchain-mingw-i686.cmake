# Cross build for 32-bit Windows with mingw-w64 (posix thread model): the
# program rvsetup.exe. Its test checks the file itself; with
# -DRVSETUP_WINE32_TESTS=ON, on a machine that runs 32-bit Windows programs
# under Wine (tools/runs-32bit-windows.sh), the tests of the 64-bit build are
# built and run as well (tools/test-windows.sh):
#
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake \
#         -DRVSETUP_WINDOWS_DEPS=<directory printed by tools/windows-deps.sh>
set(CMAKE_SYSTEM_PROCESSOR i686)
set(RVSETUP_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

# The cache of tools/windows-deps.sh holds wxWidgets (GUI and base) and
# libcurl for this build under wx-i686/ and curl-i686/.
set(RVSETUP_WINDOWS_ARCH i686)

option(RVSETUP_WINE32_TESTS "Build the Windows tests and run them under Wine's 32-bit loader" OFF)
if(RVSETUP_WINE32_TESTS)
  # Wine's own 32-bit loader (Debian's wine32:i386), not the wrapper that
  # picks one by the program.
  find_program(RVSETUP_WINE NAMES wine PATHS /usr/lib/wine NO_DEFAULT_PATH REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RVSETUP_WINE})
endif()
