# Cross build for 64-bit Windows with mingw-w64 (posix thread model): the
# same sources as the 32-bit program, the program with its windows included,
# and the tests, which run under wine64 (the window tests and the
# whole-program tests on a virtual X server):
#
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-x86_64.cmake \
#         -DRVSETUP_WINDOWS_DEPS=<directory printed by tools/windows-deps.sh>
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(RVSETUP_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

# Test programs run under wine64 (CTest puts this before each test command).
find_program(RVSETUP_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(RVSETUP_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RVSETUP_WINE})
endif()

# The cache of tools/windows-deps.sh holds wxWidgets and libcurl under
# wx-x86_64/ and curl-x86_64/.
set(RVSETUP_WINDOWS_ARCH x86_64)
