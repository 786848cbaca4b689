#include "python/frame/frame_class.h"
#include "python/frame/frame_numpy_members.h"

namespace qv::py {

void define_frame_numpy(FrameClass& cls) {
  cls.def("to_numpy", &frame_to_numpy, nb::sig("def to_numpy(self, dtype=None, copy=False, na_value=...)"));
  cls.def("__array__", &frame_array_protocol, nb::sig("def __array__(self, dtype=None, copy=None)"));
  cls.def_prop_ro("values", &frame_values);
  cls.def("to_records", &frame_to_records,
          nb::sig("def to_records(self, index=True, column_dtypes=None, index_dtypes=None)"));
  cls.def_prop_ro("dtypes", &frame_dtypes);
  cls.def("__reduce__", &frame_reduce, nb::sig("def __reduce__(self)"));
  cls.def("memory_usage", &frame_memory_usage_method, nb::sig("def memory_usage(self, index=True, deep=False)"));
  cls.def("items", &frame_items, nb::sig("def items(self)"));
  cls.def("iterrows", &frame_iterrows, nb::sig("def iterrows(self)"));
  cls.def("itertuples", &frame_itertuples, nb::sig("def itertuples(self, index=True, name='Dizuro')"));
  cls.def("squeeze", &frame_squeeze, nb::sig("def squeeze(self, axis=None)"));
  cls.def("bool", &frame_bool, nb::sig("def bool(self)"));
  cls.def("object_cell_totals", &frame_object_cell_totals,
          nb::sig("def object_cell_totals(self, result, axis, numeric_only, skipna, min_count, op)"));
}

}  // namespace qv::py
