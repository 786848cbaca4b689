// Fixtures shared by the kernel tests: the choice between the AVX2 and portable paths,
// and the text of a panic.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "dot_kernel/cpu_features.h"
#include "types/error.h"

namespace qv::dot::testing {

enum class Path { Avx2, Portable };

// Forces the portable path (true) or lets AVX2 back in for one scope; the default
// returns at its end.
class PortableGuard {
 public:
  explicit PortableGuard(bool portable = true) { test_hooks::force_portable(portable); }
  ~PortableGuard() { test_hooks::force_portable(false); }
};

class PathGuard : public PortableGuard {
 public:
  explicit PathGuard(Path p) : PortableGuard(p == Path::Portable) {}
};

// A test run once per path; the AVX2 run is skipped on a processor without AVX2.
class PathTest : public ::testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    if (GetParam() == Path::Avx2 && !cpu_has_avx2()) GTEST_SKIP() << "processor without AVX2";
    guard_.emplace(GetParam());
  }
  std::optional<PathGuard> guard_;
};

// The text of the qv::Panic that `fn` throws, or "" when it throws none.
inline std::string panic_text(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const qv::Panic& p) {
    return p.what();
  }
  return "";
}

}  // namespace qv::dot::testing
