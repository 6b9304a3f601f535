// Where the tests find the source tree, this build and the test module
// libraries. Only test_dirs.cpp is compiled with these paths, so the other
// test files compile the same wherever the tree is checked out (and a
// compiler cache serves them across clones).
#pragma once

#include <string>

namespace rvtest {

const std::string& SourceDir();
const std::string& BinaryDir();
const std::string& ModuleDir();

}  // namespace rvtest
