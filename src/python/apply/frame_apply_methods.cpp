// DataFrame.apply, map, applymap, agg, aggregate and pipe.
#include "python/apply/frame_agg.h"
#include "python/frame/frame_class.h"

namespace qv::py {

void define_frame_apply(FrameClass& cls) {
  cls.def("apply", &frame_apply_method,
          nb::sig("def apply(self, func, axis=None, raw=False, result_type=None, args=None, by_row=None, "
                  "engine=None, engine_kwargs=None, **kwargs)"),
          "Call func on each column (axis 0) or row (axis 1) and shape the results.");
  cls.def("map", &frame_map_method, nb::sig("def map(self, func, na_action=None, **kwargs)"),
          "Call func on every cell; returns a new DataFrame of the results.");
  cls.def("applymap", &frame_applymap_method, nb::sig("def applymap(self, func, na_action=None, **kwargs)"),
          "Deprecated name of DataFrame.map.");
  cls.def("agg", &frame_agg_method, nb::sig("def agg(self, func, axis=None, *args, **kwargs)"),
          "Aggregate by a method name, a callable, a list of them or a dict of them per column.");
  cls.def("aggregate", &frame_aggregate_method, nb::sig("def aggregate(self, func, axis=None, *args, **kwargs)"),
          "Aggregate by a method name, a callable, a list of them or a dict of them per column.");
  cls.def("pipe", &frame_pipe_method, nb::sig("def pipe(self, func, *args, **kwargs)"),
          "Call func with a copy of the frame (or pass it under a keyword) and return its result.");
}

}  // namespace qv::py
