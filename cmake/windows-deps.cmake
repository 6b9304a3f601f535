# What the Windows builds link, found in the cache of tools/windows-deps.sh:
# static wxWidgets, libcurl and libsodium built for mingw-w64, zlib from the mingw
# sysroot, and the system's CNG (bcrypt) for MD5. Everything is linked
# statically, so the programs need only system DLLs.
#
#   RVSETUP_WINDOWS_DEPS  the cache directory the script printed (default: the
#                         newest windows-deps-* below ${RVSETUP_CACHE_DIR} or
#                         ~/.cache/rvsetup)
set(RVSETUP_WINDOWS_DEPS "" CACHE PATH "Directory printed by tools/windows-deps.sh")
if(NOT RVSETUP_WINDOWS_DEPS)
  if(DEFINED ENV{RVSETUP_CACHE_DIR})
    set(_root "$ENV{RVSETUP_CACHE_DIR}")
  else()
    set(_root "$ENV{HOME}/.cache/rvsetup")
  endif()
  file(GLOB _candidates LIST_DIRECTORIES true "${_root}/windows-deps-*")
  set(_newest "")
  foreach(_dir ${_candidates})
    if(EXISTS "${_dir}/wx-${RVSETUP_WINDOWS_ARCH}/.done" AND EXISTS "${_dir}/curl-${RVSETUP_WINDOWS_ARCH}/.done"
       AND EXISTS "${_dir}/sodium-${RVSETUP_WINDOWS_ARCH}/.done")
      if(NOT _newest OR "${_dir}/wx-${RVSETUP_WINDOWS_ARCH}/.done" IS_NEWER_THAN "${_newest}/wx-${RVSETUP_WINDOWS_ARCH}/.done")
        set(_newest "${_dir}")
      endif()
    endif()
  endforeach()
  set(RVSETUP_WINDOWS_DEPS "${_newest}" CACHE PATH "Directory printed by tools/windows-deps.sh" FORCE)
endif()
set(_wx_prefix "${RVSETUP_WINDOWS_DEPS}/wx-${RVSETUP_WINDOWS_ARCH}")
set(_curl_prefix "${RVSETUP_WINDOWS_DEPS}/curl-${RVSETUP_WINDOWS_ARCH}")
set(_sodium_prefix "${RVSETUP_WINDOWS_DEPS}/sodium-${RVSETUP_WINDOWS_ARCH}")
if(NOT EXISTS "${_wx_prefix}/.done" OR NOT EXISTS "${_curl_prefix}/.done" OR NOT EXISTS "${_sodium_prefix}/.done")
  message(FATAL_ERROR "No finished wxWidgets/libcurl/libsodium for ${RVSETUP_WINDOWS_ARCH} in '${RVSETUP_WINDOWS_DEPS}': "
                      "run tools/windows-deps.sh and pass -DRVSETUP_WINDOWS_DEPS=<the directory it prints>")
endif()

# wx-config of the cache, in place of the system's (the top file reads WX_CONFIG).
set(WX_CONFIG "${_wx_prefix}/bin/wx-config" CACHE FILEPATH "wx-config of the Windows wxWidgets" FORCE)

# Static libcurl: its users need CURL_STATICLIB and the system libraries it
# uses (named here, as curl-config would ask for zlib's import library).
add_library(CURL::libcurl STATIC IMPORTED)
set_target_properties(CURL::libcurl PROPERTIES
  IMPORTED_LOCATION "${_curl_prefix}/lib/libcurl.a"
  INTERFACE_INCLUDE_DIRECTORIES "${_curl_prefix}/include"
  INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
  INTERFACE_LINK_LIBRARIES "ZLIB::ZLIB;bcrypt;advapi32;crypt32;ws2_32")

# Static libsodium (signatures): its headers must not ask for DLL imports.
add_library(rv_sodium STATIC IMPORTED)
set_target_properties(rv_sodium PROPERTIES
  IMPORTED_LOCATION "${_sodium_prefix}/lib/libsodium.a"
  INTERFACE_INCLUDE_DIRECTORIES "${_sodium_prefix}/include"
  INTERFACE_COMPILE_DEFINITIONS "SODIUM_STATIC=1;SODIUM_EXPORT=")

# Static libzstd (patches between module versions), built by the script's
# zstd part; checked apart from the parts above so that its message names it.
set(_zstd_prefix "${RVSETUP_WINDOWS_DEPS}/zstd-${RVSETUP_WINDOWS_ARCH}")
if(NOT EXISTS "${_zstd_prefix}/.done")
  message(FATAL_ERROR "No finished libzstd for ${RVSETUP_WINDOWS_ARCH} in '${RVSETUP_WINDOWS_DEPS}': "
                      "run tools/windows-deps.sh zstd-${RVSETUP_WINDOWS_ARCH} and pass -DRVSETUP_WINDOWS_DEPS=<the directory it prints>")
endif()
add_library(rv_zstd STATIC IMPORTED)
set_target_properties(rv_zstd PROPERTIES
  IMPORTED_LOCATION "${_zstd_prefix}/lib/libzstd.a" INTERFACE_INCLUDE_DIRECTORIES "${_zstd_prefix}/include")

# zlib: the static library of the sysroot, never its import library.
find_library(RVSETUP_ZLIB_STATIC NAMES libz.a REQUIRED)
find_path(RVSETUP_ZLIB_INCLUDE zlib.h REQUIRED)
add_library(ZLIB::ZLIB STATIC IMPORTED)
set_target_properties(ZLIB::ZLIB PROPERTIES
  IMPORTED_LOCATION "${RVSETUP_ZLIB_STATIC}" INTERFACE_INCLUDE_DIRECTORIES "${RVSETUP_ZLIB_INCLUDE}")

find_package(Threads REQUIRED)

# The digest library's backend: CNG on Windows.
add_library(rv_md5_backend INTERFACE)
target_link_libraries(rv_md5_backend INTERFACE bcrypt)

# Only system DLLs at run time.
add_link_options(-static -static-libgcc -static-libstdc++)
