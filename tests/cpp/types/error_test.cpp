#include <gtest/gtest.h>

#include "types/error.h"

namespace error_test {

TEST(Panic, CarriesItsText) {
  try {
    QV_CHECK(1 + 1 == 3, "pos in bounds");
    FAIL() << "no panic";
  } catch (const qv::Panic& p) {
    EXPECT_STREQ(p.what(), "pos in bounds");
  }
}

}  // namespace error_test
