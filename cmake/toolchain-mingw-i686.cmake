# Cross build for 32-bit Windows with mingw-w64 (posix thread model): the
# program rvsetup.exe. This machine cannot run 32-bit Windows programs, so
# the build's one test checks the file itself (tools/test-windows.sh):
#
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake \
#         -DRVSETUP_WINDOWS_DEPS=<directory printed by tools/windows-deps.sh>
set(CMAKE_SYSTEM_PROCESSOR i686)
set(RVSETUP_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

# The cache of tools/windows-deps.sh holds wxWidgets (GUI and base) and
# libcurl for this build under wx-i686/ and curl-i686/.
set(RVSETUP_WINDOWS_ARCH i686)
