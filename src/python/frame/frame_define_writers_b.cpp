// DataFrame writers: to_pickle, to_sql, to_xml.
#include "python/frame/frame_class.h"
#include "python/io/writers/pickle_writer.h"
#include "python/io/writers/sql_writer.h"
#include "python/io/writers/xml_writer.h"
#include "python/module/objects.h"

namespace qv::py {

void define_frame_writers_b(FrameClass& cls) {
  cls.def(
      "to_pickle",
      [](nb::handle self, nb::args args, nb::kwargs kwargs) {
        auto frame = extract_shared<PyDataFrame>(self);
        return frame_to_pickle_method(frame->value, args, kwargs);
      },
      nb::sig("def to_pickle(self, path, *, compression='infer', protocol=5, storage_options=None)"),
      "Pickle the frame to a path or a writable binary object, compressed as `compression` says.");
  cls.def(
      "to_sql",
      [](nb::handle self, nb::args args, nb::kwargs kwargs) {
        auto frame = extract_shared<PyDataFrame>(self);
        return frame_to_sql(frame->value, args, kwargs);
      },
      nb::sig("def to_sql(self, name, con, *, schema=None, if_exists='fail', index=True, index_label=None, "
              "chunksize=None, dtype=None, method=None)"),
      "Write the frame to an SQL table through a DB-API connection; returns the row count.");
  cls.def(
      "to_xml",
      [](nb::handle self, nb::args args, nb::kwargs kwargs) {
        auto frame = extract_shared<PyDataFrame>(self);
        return frame_to_xml(frame->value, args, kwargs);
      },
      nb::sig("def to_xml(self, path_or_buffer=None, *, index=True, root_name='data', row_name='row', "
              "na_rep=None, attr_cols=None, elem_cols=None, namespaces=None, prefix=None, encoding='utf-8', "
              "xml_declaration=True, pretty_print=True, parser='lxml', stylesheet=None, compression='infer', "
              "storage_options=None)"),
      "Render the frame as an XML document; returns it when `path_or_buffer` is None.");
}

}  // namespace qv::py
