# Cross build for 64-bit Windows with mingw-w64 (posix thread model). This
# build holds the window-free libraries and their unit tests, which run under
# wine64:
#
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-x86_64.cmake \
#         -DRVSETUP_WINDOWS_DEPS=<directory printed by tools/windows-deps.sh>
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(RVSETUP_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${RVSETUP_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RVSETUP_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${RVSETUP_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${RVSETUP_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under wine64 (CTest puts this before each test command).
find_program(RVSETUP_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(RVSETUP_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RVSETUP_WINE})
endif()

# The cache of tools/windows-deps.sh holds wxWidgets and libcurl under
# wx-x86_64/ and curl-x86_64/.
set(RVSETUP_WINDOWS_ARCH x86_64)
