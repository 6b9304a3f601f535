# The Linux x86 build on a Debian x86-64 machine, against the i386 libraries
# of dpkg multiarch (tools/setup-i386.sh installs them):
#   cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i386-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

# Libraries, headers and CMake packages: the cross C library's directory and
# the multiarch ones below /usr; programs (wx-config, python3) are the host's.
set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config would otherwise answer with the x86-64 libraries (curl, OpenSSL).
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig)

# /usr/bin/wx-config describes the x86-64 wxWidgets; the i386 one lives here.
set(WX_CONFIG /usr/lib/i386-linux-gnu/wx/config/gtk3-unicode-3.2 CACHE FILEPATH "wx-config of the wxWidgets to build against")
