# Compiles through ccache when it is installed, so that a second build of the
# same sources (another clone, another build directory) reuses the objects.
# Paths are made relative to the source tree and the build directory is left
# out of the key, so clones in different places share one cache.
# Precompiled headers need the sloppiness ccache documents for them.
# RVSETUP_CCACHE=OFF, or a launcher given on the command line, turns it off.
option(RVSETUP_CCACHE "Compile through ccache when it is installed" ON)
if(RVSETUP_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(RVSETUP_CCACHE_PROGRAM ccache)
  if(RVSETUP_CCACHE_PROGRAM)
    # env starts far faster than cmake -E env, once per compile. The depend
    # mode takes a miss's includes from the compiler's dependency file
    # instead of running the preprocessor once more.
    find_program(RVSETUP_ENV_PROGRAM env)
    if(RVSETUP_ENV_PROGRAM)
      set(_env ${RVSETUP_ENV_PROGRAM})
    else()
      set(_env ${CMAKE_COMMAND} -E env)
    endif()
    set(_launcher ${_env} CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=true CCACHE_DEPEND=true
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        ${RVSETUP_CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
  endif()
endif()
