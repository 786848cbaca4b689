// Runs the Python-layer tests inside an embedded interpreter that has imported the module.
#include <gtest/gtest.h>

#include "embedded_interpreter.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!qv::py::test::start_interpreter_with_module()) return 2;
  return RUN_ALL_TESTS();
}
