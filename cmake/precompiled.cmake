# Precompiled headers and test compile options.
#
# Most of the compile time of a test goes to parsing the same external
# headers (the C++ library, GoogleTest, wxWidgets) again and again. Each group
# of targets compiles them once and reuses the result. Only external headers
# go in, so a layer still sees no header of a layer above it. The headers are
# included before a file's own includes; they define nothing the project's
# files rely on not being defined.
option(RVSETUP_PCH "Precompile the external headers of the tests and windows" ON)

set(RV_PCH_STD <algorithm> <chrono> <cstdint> <cstdio> <cstdlib> <filesystem> <functional> <map>
    <memory> <set> <string> <thread> <utility> <vector>)
set(RV_PCH_WX <wx/app.h> <wx/button.h> <wx/dialog.h> <wx/frame.h> <wx/listctrl.h> <wx/log.h>
    <wx/msgdlg.h> <wx/progdlg.h> <wx/sizer.h> <wx/stattext.h> <wx/textctrl.h> <wx/toolbar.h>)
set(RV_PCH_TEST ${RV_PCH_STD} <gtest/gtest.h>)

# rv_pch(<target> <owner> <headers...>): the target compiles the headers
# itself when it is the owner, and reuses the owner's otherwise (the owner
# must have been given them first, with the same compile options).
function(rv_pch target owner)
  if(NOT RVSETUP_PCH)
    return()
  endif()
  if(target STREQUAL owner)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  else()
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endif()
endfunction()

# rv_test_target(<target> [WINDOWS]): a test target's compile options and
# headers. rvtestsupport, the first, compiles the tests' headers; the first
# test with WINDOWS compiles them with wxWidgets' for the other window tests.
# The tests' own code is compiled without optimization: it is run, not
# measured, and optimizing it costs more than half of its compile time. The
# code under test keeps its build's optimization.
function(rv_test_target target)
  target_compile_options(${target} PRIVATE -O0)
  if(target STREQUAL "rvtestsupport")
    rv_pch(${target} ${target} ${RV_PCH_TEST})
  elseif(NOT "WINDOWS" IN_LIST ARGN)
    rv_pch(${target} rvtestsupport)
  else()
    get_property(_owner GLOBAL PROPERTY RV_WINDOW_TEST_PCH)
    if(NOT _owner)
      set_property(GLOBAL PROPERTY RV_WINDOW_TEST_PCH ${target})
      rv_pch(${target} ${target} ${RV_PCH_TEST} ${RV_PCH_WX})
    else()
      rv_pch(${target} ${_owner})
    endif()
  endif()
endfunction()
