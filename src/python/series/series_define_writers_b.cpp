// Series writers: to_pickle, to_sql.
#include "python/frame/frame_class.h"
#include "python/io/writers/pickle_writer.h"
#include "python/io/writers/sql_writer.h"
#include "python/module/objects.h"

namespace qv::py {

void define_series_writers_b(SeriesClass& cls) {
  cls.def(
      "to_pickle",
      [](nb::handle self, nb::args args, nb::kwargs kwargs) {
        auto series = extract_shared<PySeries>(self);
        return series_to_pickle_method(series->value, args, kwargs);
      },
      nb::sig("def to_pickle(self, path, *, compression='infer', protocol=5, storage_options=None)"),
      "Pickle the Series to a path or a writable binary object, compressed as `compression` says.");
  cls.def(
      "to_sql",
      [](nb::handle self, nb::args args, nb::kwargs kwargs) {
        auto series = extract_shared<PySeries>(self);
        return series_to_sql(series->value, args, kwargs);
      },
      nb::sig("def to_sql(self, name, con, *, schema=None, if_exists='fail', index=True, index_label=None, "
              "chunksize=None, dtype=None, method=None)"),
      "Write the Series as a one-column SQL table through a DB-API connection; returns the row count.");
}

}  // namespace qv::py
