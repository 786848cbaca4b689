#include "python/frame/frame_class.h"
#include "python/io/writers/csv_method.h"
#include "python/io/writers/json_method.h"

namespace qv::py {

void define_frame_outputs(FrameClass& cls) {
  cls.def(
      "to_csv", [](nb::handle self, nb::args args, nb::kwargs kwargs) { return dataframe_to_csv(self, args, kwargs); },
      nb::sig(kToCsvSig), "Write the table as delimited text; returns the text when no target is given.");
  cls.def(
      "to_json", [](nb::handle self, nb::args args, nb::kwargs kwargs) { return dataframe_to_json(self, args, kwargs); },
      nb::sig(kToJsonSig), "Write the table as JSON in one of six orients or as JSON lines.");
}

}  // namespace qv::py
