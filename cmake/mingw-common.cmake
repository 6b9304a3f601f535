# What both mingw-w64 toolchains share, for RVSETUP_MINGW_TRIPLE: the posix
# thread-model compilers (std::thread and std::mutex), the resource compiler,
# and libraries, headers and packages looked up only in the target's tree.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${RVSETUP_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RVSETUP_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${RVSETUP_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${RVSETUP_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
