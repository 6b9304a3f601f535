/*
 * Turns three path macros set at compile time into strings, each built on its first call and then
 * kept.
 */
#include "support/test_dirs.h"

namespace rvtest {

const std::string& SourceDir() {
  static const std::string dir = RVTEST_SOURCE_DIR;
  return dir;
}

const std::string& BinaryDir() {
  static const std::string dir = RVTEST_BINARY_DIR;
  return dir;
}

const std::string& ModuleDir() {
  static const std::string dir = RVTEST_MODULE_DIR;
  return dir;
}

}  // namespace rvtest
