// Engine values to Python objects and the element conversions built on them.
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "columnar/storage/column_build.h"
#include "frame/model/data_frame.h"
#include "index/multi_index.h"
#include "python/convert/host_object_py.h"
#include "python/module/objects.h"
#include "python/convert/to_python.h"
#include "python_test_support.h"
#include "types/error.h"
#include "types/scalar.h"

namespace qv::py::test {

using types::IndexLabel;
using types::NullKind;
using types::Scalar;

namespace {

std::uint64_t float_bits(nb::handle f) { return std::bit_cast<std::uint64_t>(PyFloat_AsDouble(f.ptr())); }

}  // namespace

TEST(ToPython, ScalarsAndLabels) {
  EXPECT_TRUE(engine_scalar_to_py(Scalar::null(NullKind::Null)).is_none());
  EXPECT_EQ(float_bits(engine_scalar_to_py(Scalar::null(NullKind::NaN))), 0x7FF8000000000000ULL);
  EXPECT_TRUE(label_to_py(IndexLabel::null(NullKind::Null)).is_none());
  EXPECT_TRUE(label_to_py(IndexLabel::null(NullKind::NaT)).is(eval("qv.NaT")));
  EXPECT_TRUE(label_to_py(IndexLabel::datetime64(types::kNaT)).is(eval("qv.NaT")));

  // A label NaN always comes back as the positive quiet NaN; a scalar keeps its bits.
  const double neg_nan = std::bit_cast<double>(std::uint64_t{0xFFF8000000000000ULL});
  EXPECT_EQ(float_bits(label_to_py(IndexLabel::float64(neg_nan))), 0x7FF8000000000000ULL);
  EXPECT_EQ(float_bits(engine_scalar_to_py(Scalar::float64(neg_nan))), 0xFFF8000000000000ULL);

  const std::pair<IndexLabel, const char*> plain[] = {
      {IndexLabel::int64(-3), "-3"},
      {IndexLabel::utf8("x"), "'x'"},
      {IndexLabel::boolean(true), "True"},
      {IndexLabel::float64(2.5), "2.5"},
  };
  for (const auto& [label, expr] : plain) {
    nb::object v = label_to_py(label);
    EXPECT_TRUE(v.equal(eval(expr)));
  }

  nb::object iv = engine_scalar_to_py(
      Scalar::interval(0, 3, types::IntervalClosed::Neither, types::IntervalSubtype::Int64));
  PyInterval* p = downcast<PyInterval>(iv);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->closed, "neither");
  EXPECT_TRUE(p->integer_ends);
  EXPECT_EQ(p->right, 3.0);

  nb::object ts = label_to_py(IndexLabel::datetime64(77));
  PyTimestamp* t = downcast<PyTimestamp>(ts);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->value, 77);
  EXPECT_FALSE(t->zone);
  EXPECT_EQ(t->unit, StampUnit::ns);

  nb::object held = eval("type('H', (), {})()");
  EXPECT_TRUE(engine_scalar_to_py(py_object_scalar(held)).is(held));
  EXPECT_TRUE(label_to_py(IndexLabel::object(wrap_py_object(held))).is(held));

  const Scalar nested = Scalar::object(types::ObjectValue::list(
      {Scalar::int64(1), Scalar::object(types::ObjectValue::list({Scalar::utf8("a"), Scalar::null()}))}));
  EXPECT_TRUE(engine_scalar_to_py(nested).equal(eval("[1, ['a', None]]")));
  EXPECT_TRUE(engine_scalar_to_py(Scalar::object(types::ObjectValue::bytes(std::string("a\0b", 3))))
                  .equal(eval("b'a\\x00b'")));
}

TEST(ToPython, ColumnCellsAndNumpyScalars) {
  columnar::Column nullable = columnar::column_new(types::DType(types::DTypeKind::Int64Nullable),
                                                   {Scalar::int64(1), Scalar::null()});
  EXPECT_TRUE(scalar_to_py(nullable, Scalar::null()).is(eval("qv.NA")));
  EXPECT_TRUE(scalar_to_py(nullable, Scalar::int64(1)).equal(eval("1")));
  columnar::Column plain = columnar::column_from_f64_vec({1.0, NAN});
  EXPECT_TRUE(PyFloat_Check(scalar_to_py(plain, Scalar::null(NullKind::NaN)).ptr()));
  columnar::Column zoned = columnar::column_new(types::DType::datetime64("UTC"), {Scalar::datetime64(5)});
  nb::object ts = scalar_to_py(zoned, Scalar::datetime64(5));
  PyTimestamp* t = downcast<PyTimestamp>(ts);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->zone, std::optional<std::string>("UTC"));

  EXPECT_TRUE(numpy_scalar_of(Scalar::int64(3)).type().is(eval("np.int64")));
  EXPECT_TRUE(numpy_scalar_of(Scalar::float64(3)).type().is(eval("np.float64")));
  EXPECT_TRUE(numpy_scalar_of(Scalar::boolean(true)).type().is(eval("np.bool_")));
  EXPECT_TRUE(numpy_scalar_of(Scalar::null(NullKind::NaN)).type().is(eval("np.float64")));
  EXPECT_TRUE(numpy_scalar_of(Scalar::int64(3), "int32").type().is(eval("np.int32")));
  EXPECT_TRUE(numpy_scalar_of(Scalar::utf8("s")).type().is(eval("str")));
}

TEST(ToPython, MultiIndexRowsAndFrameRows) {
  index::MultiIndex mi = index::multiindex_new(
      {{IndexLabel::int64(1), IndexLabel::int64(2)}, {IndexLabel::float64(0.5), IndexLabel::utf8("z")}},
      {std::nullopt, std::nullopt});
  auto row = multiindex_row_to_py(mi, 0);
  ASSERT_EQ(row.size(), 2u);
  EXPECT_TRUE(row[0].type().is(eval("int")));
  auto np_row = multiindex_row_to_py_numpy(mi, 0);
  EXPECT_TRUE(np_row[0].type().is(eval("np.int64")));
  EXPECT_TRUE(np_row[1].type().is(eval("np.float64")));
  EXPECT_TRUE(multiindex_row_to_py_numpy(mi, 1)[1].type().is(eval("str")));
  EXPECT_THROW(multiindex_row_to_py(mi, 2), qv::Panic);

  frame::ColumnMap cols;
  cols.emplace("a", columnar::column_from_f64_vec({1.5, 2.5}));
  cols.emplace("b", columnar::column_from_scalars({Scalar::utf8("x"), Scalar::utf8("y")}));
  frame::DataFrame df = frame::frame_new_plain(index::index_new({IndexLabel::utf8("r0"), IndexLabel::utf8("r1")}),
                                               std::move(cols), {"a", "b"});
  std::vector<std::string> names = {"b", "a"};
  auto vals = frame_row_values(df, 1, false, names);
  ASSERT_EQ(vals.size(), 2u);
  EXPECT_TRUE(vals[0].equal(eval("'y'")));
  EXPECT_TRUE(vals[1].equal(eval("2.5")));
  auto with_index = frame_row_values(df, 0, true, names);
  ASSERT_EQ(with_index.size(), 3u);
  EXPECT_TRUE(with_index[0].equal(eval("'r0'")));

  nb::object frame_obj = new_object(PyDataFrame{{}, df});
  auto labels = column_labels_for_names(frame_obj, names);
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_TRUE(labels[0].equal(eval("'b'")));
  // A frame being changed refuses the read borrow.
  PyDataFrame* f = downcast<PyDataFrame>(frame_obj);
  {
    ExclusiveRef<PyDataFrame> busy = borrow_exclusive(*f);
    EXPECT_EQ(error_of([&] { column_labels_for_names(frame_obj, names); }),
              "RuntimeError: Already mutably borrowed");
  }
}

TEST(ToPython, SpreadsheetNormalise) {
  std::vector<Scalar> in = {Scalar::float64(3.0), Scalar::float64(3.5), Scalar::float64(1e19),
                            Scalar::float64(-0.0), Scalar::float64(NAN), Scalar::datetime64(types::kNaT),
                            Scalar::datetime64(1577836800000000000 + 1500), Scalar::utf8("t")};
  auto out = spreadsheet_scalar_normalise(in);
  ASSERT_EQ(out.size(), in.size());
  EXPECT_EQ(types::scalar_debug(out[0]), "Int64(3)");
  EXPECT_EQ(types::scalar_debug(out[1]), "Float64(3.5)");
  EXPECT_EQ(types::scalar_debug(out[2]), "Float64(1e19)");
  EXPECT_EQ(types::scalar_debug(out[3]), "Int64(0)");
  EXPECT_EQ(types::scalar_debug(out[4]), "Float64(NaN)");
  EXPECT_EQ(types::scalar_debug(out[5]), types::scalar_debug(in[5]));
  ASSERT_TRUE(out[6].is(types::ScalarTag::Object));
  nb::object dt = engine_scalar_to_py(out[6]);
  EXPECT_TRUE(dt.equal(eval("datetime.datetime(2020, 1, 1, 0, 0, 0, 1)")));
  EXPECT_EQ(types::scalar_debug(out[7]), "Utf8(\"t\")");
}

}  // namespace qv::py::test
