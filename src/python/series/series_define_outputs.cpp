#include "python/frame/frame_class.h"
#include "python/io/writers/csv_method.h"
#include "python/io/writers/json_method.h"

namespace qv::py {

void define_series_outputs(SeriesClass& cls) {
  cls.def(
      "to_csv", [](nb::handle self, nb::args args, nb::kwargs kwargs) { return series_to_csv(self, args, kwargs); },
      nb::sig(kToCsvSig), "Write the Series as a one-column delimited table.");
  cls.def(
      "to_json", [](nb::handle self, nb::args args, nb::kwargs kwargs) { return series_to_json(self, args, kwargs); },
      nb::sig(kToJsonSig), "Write the Series as JSON (orient 'index' by default).");
}

}  // namespace qv::py
