#include <string>

#include <gtest/gtest.h>

#include "python/module/embedded_modules.h"
#include "python_test_support.h"

namespace qv::py::test {
namespace {

std::string text(nb::handle o) { return nb::str(o).c_str(); }

TEST(EmbeddedModules, FrozenListIsBuiltOnceAndRegistered) {
  nb::object cls = frozen_list_class();
  EXPECT_TRUE(frozen_list_class().is(cls));
  nb::object module = eval("__import__('sys').modules['quorvin._frozen_list']");
  EXPECT_TRUE(module.attr("FrozenList").is(cls));
  EXPECT_EQ(text(module.attr("__file__")), "quorvin/frozen_list.py");
  EXPECT_EQ(text(cls.attr("__module__")), "quorvin._frozen_list");
  nb::object names = cls(nb::make_tuple(1, 2));
  EXPECT_EQ(error_of([&] { names.attr("append")(3); }),
            "TypeError: 'FrozenList' does not support mutable operations.");
  EXPECT_EQ(text(nb::repr(cls(eval("['a', ('b', 1)]")))), "FrozenList(['a', ('b', 1)])");
  // Importable by name once built, so pickles of index names load in this process.
  EXPECT_TRUE(eval("__import__('pickle').loads(__import__('pickle').dumps(__import__('sys').modules["
                   "'quorvin._frozen_list'].FrozenList([1])))")
                  .type()
                  .is(cls));
}

TEST(EmbeddedModules, PythonEngineEvaluatesAndRefusesDunders) {
  nb::object engine;
  // The build compiles the engine's source in; its absence is a failure.
  ASSERT_EQ(error_of([&] { engine = python_engine_module(); }), "");
  EXPECT_TRUE(python_engine_module().is(engine));
  EXPECT_TRUE(eval("__import__('sys').modules['quorvin._python_engine']").is(engine));
  nb::dict frame_cols;
  nb::object frame = eval("type('F', (), {'columns': ['a'], '__getitem__': lambda s, k: 3, 'index': None})()");
  nb::dict locals;
  locals["x"] = 4;
  nb::object undefined = eval("NameError");
  EXPECT_EQ(nb::cast<int>(engine.attr("evaluate")("a + @x", frame, locals, undefined)), 7);
  EXPECT_EQ(error_of([&] { engine.attr("evaluate")("().__class__", frame, locals, undefined); }),
            "ValueError: expression may not access the attribute '__class__': names beginning "
            "with '__' are not allowed");
  EXPECT_EQ(error_of([&] {
              engine.attr("evaluate")("[v.gi_frame for v in [(w for w in [1])]]", frame,
                                      locals, undefined);
            }),
            "ValueError: expression may not access the attribute 'gi_frame': attributes of "
            "frames and generators are not allowed");
}

}  // namespace
}  // namespace qv::py::test
