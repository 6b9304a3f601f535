# The tests of the 64-bit Windows build (cmake/toolchain-mingw-x86_64.cmake),
# run under wine64. A cross build cannot list a test program's cases at build
# time, so each program is one CTest test; the Linux build runs the same files
# case by case.

# GoogleTest from Debian's sources (libgtest-dev), built with the mingw compiler.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# GoogleTest's own sources are not held to the project's warning rules.
foreach(_gtest gtest gtest_main)
  target_compile_options(${_gtest} PRIVATE -w)
  if(NOT TARGET GTest::${_gtest})
    add_library(GTest::${_gtest} ALIAS ${_gtest})
  endif()
endforeach()

file(GLOB _support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
add_library(rvtestsupport STATIC ${_support})
target_link_libraries(rvtestsupport PUBLIC rvstartup rvpublisher rvengine rvconfig rvbase GTest::gtest ws2_32)
target_include_directories(rvtestsupport PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
rv_test_target(rvtestsupport)
# The test programs' entry, which also answers the module probe (config/module_probe.h).
add_library(rvtest_main STATIC ${CMAKE_CURRENT_SOURCE_DIR}/main/test_main.cpp)
target_link_libraries(rvtest_main PUBLIC rvconfig GTest::gtest)
rv_test_target(rvtest_main)
# The build's directories as Windows paths: Wine shows the Linux root as Z:.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/support/test_dirs.cpp PROPERTIES COMPILE_DEFINITIONS
  "RVTEST_SOURCE_DIR=\"Z:${CMAKE_SOURCE_DIR}\";RVTEST_BINARY_DIR=\"Z:${CMAKE_BINARY_DIR}\";RVTEST_MODULE_DIR=\"Z:${CMAKE_BINARY_DIR}/tests/modules\"")

# The test module libraries, as DLLs under the same file names.
add_subdirectory(modules)

# Wine keeps its Windows installation (registry, user directories) in a prefix
# of this build tree, made once by the first test.
set(_wine_prefix ${CMAKE_BINARY_DIR}/wine-prefix)
set(_wine_env "WINEPREFIX=${_wine_prefix}" "WINEDEBUG=-all" "WINEDLLOVERRIDES=mscoree,mshtml=")
add_test(NAME wine_prefix COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot -i)
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${_wine_env}" TIMEOUT 300)
# Ends whatever of the prefix still runs once the last test has run. (A wine
# server kept for the whole run would save each test Wine's start-up, but
# the processes it keeps would hold CTest's output pipes open.)
find_program(RVSETUP_WINESERVER NAMES wineserver PATHS /usr/lib/wine REQUIRED)
add_test(NAME wine_server_end COMMAND sh -c "\"$0\" -k 2>/dev/null || true" ${RVSETUP_WINESERVER})
set_tests_properties(wine_server_end PROPERTIES FIXTURES_CLEANUP wine ENVIRONMENT "${_wine_env}" TIMEOUT 60)

# The test files that hold Windows cases or run unchanged on Windows.
set(_windows_tests
  archive_test
  binary_patch_test
  check_updates_test
  console_logic_test
  convert_htm_test
  digest_test
  download_test
  failure_contract_test
  game_list_change_test
  global_config_file_test
  hint_line_test
  hostile_server_test
  inflate_test
  install_path_test
  installed_versions_test
  library_checks_test
  line_pattern_test
  minisign_format_test
  mirror_manifest_test
  module_read_cache_test
  platform_test
  process_test
  run_lock_test
  run_log_test
  run_update_test
  running_system_test
  scratch_sweep_test
  security_info_test
  self_update_test
  server_group_test
  signed_update_test
  startup_logic_test
  text_progress_test
  update_game_test
  url_list_test
  user_game_list_test
  utf16_text_test
)
foreach(_name ${_windows_tests})
  add_executable(${_name} ${CMAKE_CURRENT_SOURCE_DIR}/unit/${_name}.cpp)
  target_link_libraries(${_name} PRIVATE rvtestsupport rvtest_main)
  rv_test_target(${_name})
  add_test(NAME ${_name} COMMAND ${_name})
  set_tests_properties(${_name} PROPERTIES LABELS "unit;wine" TIMEOUT 300 FIXTURES_REQUIRED wine
                       ENVIRONMENT "${_wine_env}")
endforeach()
target_link_libraries(library_checks_test PRIVATE rvlibrarychecks)

if(RVSETUP_BUILD_GUI)
  # The window tests (in-process, tests/gui) and the whole-program tests
  # (tests/program, and tests/windows for what only Windows has) with the
  # program rvsetup.exe, on the virtual X server of the test command; they
  # share one display and Wine's window focus, so each runs alone.
  # Whole-program files that need what only Linux has (a run without any
  # display, a pseudo-terminal) are not built here, and cases within a file
  # that need it say so where they stand.
  file(GLOB _gui_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/gui/*_test.cpp)
  set(_program_tests program/startup_program_test program/console_program_test
                     program/update_program_test windows/windows_program_test)
  foreach(_src ${_gui_tests} ${_program_tests})
    get_filename_component(_name ${_src} NAME_WE)
    if(_src IN_LIST _program_tests)
      add_executable(${_name} ${CMAKE_CURRENT_SOURCE_DIR}/${_src}.cpp)
      target_link_libraries(${_name} PRIVATE rvtestsupport rvtest_main)
      add_dependencies(${_name} rvsetup)
      rv_test_target(${_name})
      set(_label program)
    else()
      add_executable(${_name} ${_src})
      target_link_libraries(${_name} PRIVATE rvtestsupport rvgui GTest::gtest)
      rv_test_target(${_name} WINDOWS)
      set(_label gui)
    endif()
    # A console program, so that the test's report reaches the terminal.
    target_link_options(${_name} PRIVATE -mconsole)
    add_test(NAME ${_name} COMMAND ${_name})
    set_tests_properties(${_name} PROPERTIES LABELS "${_label};wine" TIMEOUT 600 FIXTURES_REQUIRED wine
                         RUN_SERIAL ON ENVIRONMENT "${_wine_env}")
  endforeach()

  # The program where Wine has no X display: it ends at once with a line that
  # says why (tests/windows/start_without_display.sh).
  add_test(NAME windows_start_without_display
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/windows/start_without_display.sh ${CMAKE_CROSSCOMPILING_EMULATOR}
                   $<TARGET_FILE:rvsetup>)
  set_tests_properties(windows_start_without_display PROPERTIES LABELS "program;wine" TIMEOUT 300
                       FIXTURES_REQUIRED wine ENVIRONMENT "${_wine_env}")
endif()
