# The Windows program build (cmake/toolchain-mingw-i686.cmake). This machine
# cannot run 32-bit Windows programs, so its test checks the program file:
# PE32 for i386, a window program, importing only the system's DLLs.
add_test(NAME windows_program_file
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/check_program_file.sh $<TARGET_FILE:rvsetup> ${CMAKE_OBJDUMP})
set_tests_properties(windows_program_file PROPERTIES LABELS unit TIMEOUT 60)
