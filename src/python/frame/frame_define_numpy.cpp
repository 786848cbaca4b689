#include "python/frame/frame_class.h"
#include "python/frame/frame_numpy_members.h"

namespace qv::py {

void define_frame_numpy(FrameClass& cls) {
  cls.def("to_numpy", &frame_to_numpy);
  cls.def("__array__", &frame_array_protocol);
  cls.def_prop_ro("values", &frame_values);
  cls.def("to_records", &frame_to_records);
  cls.def_prop_ro("dtypes", &frame_dtypes);
  cls.def("__reduce__", &frame_reduce);
  cls.def("memory_usage", &frame_memory_usage_method);
  cls.def("items", &frame_items);
  cls.def("iterrows", &frame_iterrows);
  cls.def("itertuples", &frame_itertuples);
  cls.def("squeeze", &frame_squeeze);
  cls.def("bool", &frame_bool);
  cls.def("object_cell_totals", &frame_object_cell_totals);
}

}  // namespace qv::py
