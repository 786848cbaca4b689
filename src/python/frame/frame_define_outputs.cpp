#include "python/frame/frame_class.h"
#include "python/io/writers/csv_method.h"

namespace qv::py {

void define_frame_outputs(FrameClass& cls) {
  cls.def(
      "to_csv", [](nb::handle self, nb::args args, nb::kwargs kwargs) { return dataframe_to_csv(self, args, kwargs); },
      nb::sig(kToCsvSig), "Write the table as delimited text; returns the text when no target is given.");
}

}  // namespace qv::py
