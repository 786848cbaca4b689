#include <gtest/gtest.h>

#include "python_test_support.h"

namespace qv::py::test {

TEST(EmbeddedInterpreter, ImportsTheModuleAndNumpy) {
  EXPECT_EQ(std::string(nb::str(eval("qv.__version__")).c_str()), "0.5.0");
  EXPECT_EQ(nb::cast<int>(eval("np.arange(3).sum()")), 3);
}

}  // namespace qv::py::test
