// The class catalogue, object creation and release, type checks, borrows and the NA / NaT
// singletons, seen from native code and from Python code run on native-made objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include <nanobind/eval.h>

#include "columnar/cast/cast_paths.h"
#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "index/index_build.h"
#include "python/module/class_catalogue.h"
#include "python/module/objects.h"
#include "python/module/singletons.h"
#include "python_test_support.h"

namespace qv::py::test {

namespace {

PyTypeObject* type_of(ClassId id) {
  return reinterpret_cast<PyTypeObject*>(type_object(id).ptr());
}

std::string str_attr(nb::handle obj, const char* name) {
  return nb::str(nb::getattr(obj, name)).c_str();
}

// Runs statements with the given names bound; returns the namespace.
nb::dict run(const char* code, std::initializer_list<std::pair<const char*, nb::handle>> names) {
  nb::dict ns;
  ns["__builtins__"] = nb::module_::import_("builtins");
  for (auto& [k, v] : names) ns[k] = v;
  nb::exec(nb::str(code), ns);
  return ns;
}

PyDataFrame a_frame() { return PyDataFrame{{}, frame::empty_frame()}; }
frame::Series a_series() {
  std::span<const std::int64_t> none;
  return frame::series_new_named("", index::default_range_index(0),
                                 columnar::cast_paths::utf8_from_i64(none));
}
PyIndex an_index() { return PyIndex{{}, index::default_range_index(3)}; }

// A Python object whose release can be observed through a weak reference.
nb::object tracked_object() {
  return run("class Tracked: pass\nobj = Tracked()", {})["obj"];
}

}  // namespace

TEST(Catalogue, EveryClassBuildsOnceWithItsName) {
  for (std::size_t i = 0; i < kClassCount; ++i) {
    auto id = static_cast<ClassId>(i);
    nb::handle t = get_type_object(id);
    ASSERT_TRUE(PyType_Check(t.ptr())) << class_python_name(id);
    EXPECT_EQ(get_type_object(id).ptr(), t.ptr()) << "built twice: " << class_python_name(id);
    EXPECT_EQ(str_attr(t, "__name__"), std::string(class_python_name(id)));
  }
}

TEST(Catalogue, ClassesWithASubscriptPassTheSequenceCheck) {
  int with_subscript = 0;
  for (std::size_t i = 0; i < kClassCount; ++i) {
    auto id = static_cast<ClassId>(i);
    PyTypeObject* t = type_of(id);
    if (id == ClassId::PrettyDict || !t->tp_as_mapping || !t->tp_as_mapping->mp_subscript) {
      continue;  // PrettyDict is a dict, which the sequence check refuses by design
    }
    ++with_subscript;
    ASSERT_NE(t->tp_as_sequence, nullptr) << class_python_name(id);
    EXPECT_NE(t->tp_as_sequence->sq_item, nullptr) << class_python_name(id);
    if (t->tp_as_mapping->mp_ass_subscript) {
      EXPECT_NE(t->tp_as_sequence->sq_ass_item, nullptr) << class_python_name(id);
    }
  }
  EXPECT_GE(with_subscript, 1);  // at least the options object
  // Positional item access hands the subscript a Python integer.
  nb::object options = eval("qv.options");
  EXPECT_TRUE(PySequence_Check(options.ptr()));
  EXPECT_EQ(error_of([&] {
              PyObject* item = PySequence_GetItem(options.ptr(), 0);
              if (!item) throw nb::python_error();
              Py_DECREF(item);
            }),
            "TypeError: argument 'key': 'int' object cannot be converted to 'PyString'");
}

TEST(Catalogue, OnlyFiveClassesAcceptSubclasses) {
  const ClassId open[] = {ClassId::Index, ClassId::RangeIndex, ClassId::DatetimeIndex,
                          ClassId::TimedeltaIndex, ClassId::ExtensionArray};
  for (std::size_t i = 0; i < kClassCount; ++i) {
    auto id = static_cast<ClassId>(i);
    bool expected = std::find(std::begin(open), std::end(open), id) != std::end(open);
    EXPECT_EQ(PyType_HasFeature(type_of(id), Py_TPFLAGS_BASETYPE) != 0, expected)
        << class_python_name(id);
  }
  std::string err = error_of([] {
    run("class S(Series): pass", {{"Series", type_object(ClassId::Series)}});
  });
  EXPECT_EQ(err.rfind("TypeError: type '", 0), 0u);
  EXPECT_NE(err.find("Series' is not an acceptable base type"), std::string::npos)
      << err;
  // Python subclasses of the open classes can be defined.
  run("class I(Index): pass\nclass R(RangeIndex): pass\nclass E(ExtensionArray): pass\n"
      "assert issubclass(R, Index)",
      {{"Index", type_object(ClassId::Index)},
       {"RangeIndex", type_object(ClassId::RangeIndex)},
       {"ExtensionArray", type_object(ClassId::ExtensionArray)}});
}

TEST(Catalogue, BasesFollowTheCatalogue) {
  struct Case {
    ClassId cls, base;
  };
  const Case cases[] = {
      {ClassId::RangeIndex, ClassId::Index},
      {ClassId::MultiIndex, ClassId::Index},
      {ClassId::DatetimeIndex, ClassId::Index},
      {ClassId::TimedeltaIndex, ClassId::Index},
      {ClassId::PeriodIndex, ClassId::Index},
      {ClassId::CategoricalIndex, ClassId::Index},
      {ClassId::IntervalIndex, ClassId::Index},
      {ClassId::LinkedIndex, ClassId::Index},
      {ClassId::LinkedRangeIndex, ClassId::RangeIndex},
      {ClassId::LinkedDatetimeIndex, ClassId::DatetimeIndex},
      {ClassId::LinkedTimedeltaIndex, ClassId::TimedeltaIndex},
      {ClassId::BooleanArray, ClassId::ExtensionArray},
      {ClassId::DatetimeArray, ClassId::ExtensionArray},
      {ClassId::NumpyExtensionArray, ClassId::ExtensionArray},
  };
  for (const Case& c : cases)
    EXPECT_EQ(type_of(c.cls)->tp_base, type_of(c.base)) << class_python_name(c.cls);
  EXPECT_EQ(type_of(ClassId::PrettyDict)->tp_base, &PyDict_Type);
  EXPECT_EQ(type_of(ClassId::Series)->tp_base, &PyBaseObject_Type);
}

TEST(Catalogue, ClassesNoNamespaceHoldsKeepTheirBuiltModule) {
  for (ClassId id : {ClassId::LinkedIndex, ClassId::LinkedRangeIndex,
                     ClassId::LinkedDatetimeIndex, ClassId::LinkedTimedeltaIndex,
                     ClassId::PrettyDict}) {
    EXPECT_EQ(str_attr(type_object(id), "__module__"), "quorvin") << class_python_name(id);
  }
  EXPECT_EQ(str_attr(type_object(ClassId::Window), "__module__"), "builtins");
  // The owner-linked "Index" never stands in for the module's own Index.
  EXPECT_NE(type_object(ClassId::LinkedIndex).ptr(), eval("qv.Index").ptr());
  EXPECT_EQ(type_object(ClassId::Index).ptr(), eval("qv.Index").ptr());
}

TEST(Catalogue, DocsCarryTheConstructorSignature) {
  EXPECT_EQ(str_attr(type_object(ClassId::Series), "__text_signature__"),
            "(data=None, index=None, dtype=None, name=None, copy=None)");
  EXPECT_EQ(str_attr(type_object(ClassId::Interval), "__text_signature__"),
            "(left, right, closed=\"right\")");
  EXPECT_EQ(str_attr(type_object(ClassId::Interval), "__doc__"), "");
  EXPECT_TRUE(nb::getattr(type_object(ClassId::Rolling), "__doc__").is_none());
  EXPECT_EQ(str_attr(type_object(ClassId::SeriesGroupBy), "__doc__"), "Python wrapper for Quorvin SeriesGroupBy.");
  EXPECT_TRUE(nb::getattr(type_object(ClassId::MultiIndex), "__text_signature__").is_none());
}

TEST(Catalogue, ClassesWithoutConstructorCannotBeCalled) {
  for (ClassId id : {ClassId::MultiIndex, ClassId::SeriesGroupBy, ClassId::LinkedIndex,
                     ClassId::PrettyDict, ClassId::ExtensionArray}) {
    std::string err = error_of([&] { type_object(id)(); });
    EXPECT_EQ(err.rfind("TypeError: cannot create", 0), 0u) << class_python_name(id) << err;
    // Nor through __new__, which would hand out an object without a value.
    err = error_of([&] { run("t.__new__(t)", {{"t", type_object(id)}}); });
    EXPECT_EQ(err.rfind("TypeError", 0), 0u) << class_python_name(id) << err;
  }
}

TEST(Catalogue, ClassAttributesAreInstancesMadeOnce) {
  nb::handle ts = type_object(ClassId::Timestamp);
  nb::handle td = type_object(ClassId::Timedelta);
  EXPECT_TRUE(nb::getattr(ts, "max").is(nb::getattr(ts, "max")));
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    nb::handle type;
    const char* attr;
    std::int64_t ns;
  };
  for (const Case& c : {Case{ts, "max", kMax}, Case{ts, "min", -kMax}, Case{td, "max", kMax},
                        Case{td, "min", -kMax}}) {
    nb::object v = nb::getattr(c.type, c.attr);
    ASSERT_TRUE(v.type().is(c.type)) << c.attr;
    if (c.type.is(ts)) {
      const PyTimestamp* t = downcast<PyTimestamp>(v);
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->value, c.ns);
      EXPECT_FALSE(t->zone.has_value());
      EXPECT_EQ(t->unit, StampUnit::ns);
    } else {
      ASSERT_NE(downcast<PyTimedelta>(v), nullptr);
      EXPECT_EQ(downcast<PyTimedelta>(v)->value, c.ns);
    }
  }
}

TEST(Catalogue, OnlyTheDataFrameHasAnInstanceDictionary) {
  nb::object df = new_object(a_frame());
  nb::object s = new_object(PyTimedelta{});
  run("df.custom = 5\nassert df.custom == 5 and df.__dict__ == {'custom': 5}\n"
      "df.__dict__ = {'x': 1}\nassert df.x == 1",
      {{"df", df}});
  EXPECT_EQ(error_of([&] { run("s.custom = 5", {{"s", s}}); }).rfind("AttributeError", 0), 0u);
  for (nb::handle o : {df.ptr(), s.ptr()}) {
    std::string err = error_of([&] { run("import weakref\nweakref.ref(o)", {{"o", o}}); });
    EXPECT_EQ(err.rfind("TypeError", 0), 0u) << err;
  }
  EXPECT_TRUE(PyType_HasFeature(type_of(ClassId::DataFrame), Py_TPFLAGS_HAVE_GC));
  EXPECT_FALSE(PyType_HasFeature(type_of(ClassId::Series), Py_TPFLAGS_HAVE_GC));
}

TEST(ObjectCreation, NewObjectsHaveExactlyTheirClassAndAFreeFlag) {
  nb::object ts = new_object(PyTimestamp{});
  EXPECT_TRUE(ts.type().is(type_object(ClassId::Timestamp)));
  nb::object arr = new_object(PyDatetimeArray{{{}, a_series()}});
  EXPECT_TRUE(arr.type().is(type_object(ClassId::DatetimeArray)));
  EXPECT_NE(downcast<PyExtensionArray>(arr), nullptr);  // the base class's check accepts it
  PyDatetimeArray* v = downcast<PyDatetimeArray>(arr);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->borrow_flag.raw(), 0u);
  { auto ex = borrow_exclusive(*v); }  // a fresh object can be borrowed exclusively at once
  EXPECT_EQ(v->borrow_flag.raw(), 0u);
}

TEST(ObjectCreation, OwnerLinkedIndexKeepsItsOwnerAndPassesTheBaseCheck) {
  nb::object owner = new_object(a_frame());
  PyLinkedDatetimeIndex value{PyDatetimeIndex{an_index(), index::default_range_index(3)},
                              OwnerLink{owner, true}};
  nb::object idx = new_object(std::move(value));
  EXPECT_FALSE(idx.type().is(type_object(ClassId::DatetimeIndex)));
  EXPECT_TRUE(is_instance_of(idx, ClassId::DatetimeIndex));
  EXPECT_TRUE(is_instance_of(idx, ClassId::Index));
  EXPECT_FALSE(is_instance_of(idx, ClassId::RangeIndex));
  EXPECT_EQ(str_attr(idx.type(), "__name__"), "DatetimeIndex");
  auto* linked = downcast<PyLinkedDatetimeIndex>(idx);
  ASSERT_NE(linked, nullptr);
  EXPECT_TRUE(linked->owner.is(owner));
  EXPECT_TRUE(linked->links_columns);
  EXPECT_NE(downcast<PyIndex>(idx), nullptr);
  // The base part and the linked part are one object: the flag governs both.
  EXPECT_EQ(static_cast<void*>(downcast<PyIndex>(idx)), static_cast<void*>(linked));
}

TEST(ObjectRelease, TheLastIndexerReferenceReleasesItsOwner) {
  nb::object owner = tracked_object();
  nb::object ref = nb::module_::import_("weakref").attr("ref")(owner);
  PyDataFrameLoc loc{{}, frame::empty_frame(), owner};
  nb::object indexer = new_object(std::move(loc));
  owner.reset();
  EXPECT_FALSE(ref().is_none());  // the indexer holds it
  indexer.reset();
  EXPECT_TRUE(ref().is_none());
}

TEST(ObjectRelease, AFrameReleasesItsDictionaryAndItsValue) {
  nb::object df = new_object(a_frame());
  nb::object held = tracked_object();
  nb::object ref = nb::module_::import_("weakref").attr("ref")(held);
  nb::setattr(df, "held", held);
  held.reset();
  df.reset();
  EXPECT_TRUE(ref().is_none());
  // A cycle through the dictionary is found by the collector.
  df = new_object(a_frame());
  nb::setattr(df, "self_ref", df);
  nb::object df_ref = tracked_object();
  nb::setattr(df, "tracked", df_ref);
  ref = nb::module_::import_("weakref").attr("ref")(df_ref);
  df_ref.reset();
  df.reset();
  nb::module_::import_("gc").attr("collect")();
  EXPECT_TRUE(ref().is_none());
}

TEST(ObjectRelease, PrettyDictIsADictReleasedAsOne) {
  nb::object d = new_pretty_dict();
  EXPECT_TRUE(d.type().is(type_object(ClassId::PrettyDict)));
  EXPECT_TRUE(PyDict_Check(d.ptr()));
  EXPECT_EQ(str_attr(d.type(), "__qualname__"), "PrettyDict");
  Py_ssize_t type_refs = Py_REFCNT(d.type().ptr());
  nb::object held = tracked_object();
  nb::object ref = nb::module_::import_("weakref").attr("ref")(held);
  d["k"] = held;
  held.reset();
  d.reset();
  EXPECT_TRUE(ref().is_none());
  EXPECT_EQ(Py_REFCNT(type_object(ClassId::PrettyDict).ptr()), type_refs - 1);
}

TEST(TypeChecks, MismatchTexts) {
  EXPECT_EQ(error_of([] { extract_shared<PyDataFrame>(nb::int_(3)); }),
            "TypeError: 'int' object is not an instance of 'DataFrame'");
  EXPECT_EQ(error_of([] { extract_shared<PyDataFrame>(nb::none()); }),
            "TypeError: 'None' is not an instance of 'DataFrame'");
  EXPECT_EQ(error_of([] { extract_shared<PyIndex>(new_object(PyTimedelta{})); }),
            "TypeError: 'Timedelta' object is not an instance of 'Index'");
  // A nested class shows its qualified name.
  nb::object inner = run("class A:\n  class B: pass\no = A.B()", {})["o"];
  EXPECT_EQ(error_of([&] { raise_class_mismatch(inner, ClassId::Series); }),
            "TypeError: 'A.B' object is not an instance of 'Series'");
}

TEST(TypeChecks, FollowBasesOnlyNotInstanceHooks) {
  nb::handle index = type_object(ClassId::Index);
  nb::object sub = run("class Sub(Index): pass", {{"Index", index}})["Sub"];
  EXPECT_TRUE(
      PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(sub.ptr()), type_of(ClassId::Index)));
  // An object that only claims the class through __class__ fools isinstance, not the check.
  nb::object fake = run("class F: __class__ = I\nf = F()", {{"I", index}})["f"];
  EXPECT_TRUE(nb::isinstance(fake, type_object(ClassId::Index)));  // Python is fooled
  EXPECT_FALSE(is_instance_of(fake, ClassId::Index));                // the check is not
  EXPECT_EQ(downcast<PyIndex>(fake), nullptr);
  EXPECT_TRUE(is_instance_of(new_object(PyRangeIndex{an_index()}), ClassId::Index));
  EXPECT_FALSE(is_instance_of(new_object(an_index()), ClassId::RangeIndex));
  EXPECT_FALSE(is_instance_of(new_object(PyInt8Dtype{}), ClassId::Int16Dtype));
}

TEST(Borrows, ConflictsAreRefusedAtOnceAndLeaveTheFlag) {
  nb::object obj = new_object(PyTimedelta{});
  PyTimedelta& v = *downcast<PyTimedelta>(obj);
  {
    auto shared = extract_shared<PyTimedelta>(obj);
    auto again = borrow_shared(v);
    EXPECT_EQ(v.borrow_flag.raw(), 2u);
    EXPECT_EQ(error_of([&] { borrow_exclusive(v); }), "RuntimeError: Already borrowed");
    EXPECT_EQ(v.borrow_flag.raw(), 2u);
  }
  EXPECT_EQ(v.borrow_flag.raw(), 0u);
  {
    auto ex = borrow_exclusive(v, obj);
    EXPECT_EQ(error_of([&] { borrow_shared(v); }), "RuntimeError: Already mutably borrowed");
    EXPECT_EQ(error_of([&] { extract_shared<PyTimedelta>(obj); }),
              "RuntimeError: Already mutably borrowed");
    EXPECT_EQ(error_of([&] { borrow_exclusive(v); }), "RuntimeError: Already borrowed");
    EXPECT_EQ(v.borrow_flag.raw(), BorrowFlag::kExclusive);
  }
  EXPECT_EQ(v.borrow_flag.raw(), 0u);
  // A handle keeps its object alive.
  nb::object held = new_object(PyTimedelta{});
  Py_ssize_t before = Py_REFCNT(held.ptr());
  {
    auto h = extract_shared<PyTimedelta>(held);
    EXPECT_EQ(Py_REFCNT(held.ptr()), before + 1);
  }
  EXPECT_EQ(Py_REFCNT(held.ptr()), before);
}

TEST(Singletons, OnePerProcessAndNotTheConstructorsInstances) {
  nb::object na = na_singleton();
  EXPECT_TRUE(na.is(na_singleton()));
  EXPECT_TRUE(na.type().is(type_object(ClassId::NAType)));
  EXPECT_TRUE(nat_singleton().is(nat_singleton()));
  EXPECT_TRUE(nat_singleton().type().is(type_object(ClassId::NaTType)));
  EXPECT_FALSE(na.is(nat_singleton()));
  EXPECT_FALSE(na.is(new_object(PyNAType{})));
  EXPECT_EQ(downcast<PyNAType>(na)->borrow_flag.raw(), 0u);
}

}  // namespace qv::py::test
