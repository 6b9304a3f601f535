// One running MD5 computation through the system's own facility: OpenSSL's
// libcrypto on Linux, CNG (bcrypt) on Windows.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

class Md5 {
 public:
  Md5();
  ~Md5();
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;

  void Update(const unsigned char* data, size_t size);
  // The digest text (base/digest.h), or the empty text when the library failed.
  std::string Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};
