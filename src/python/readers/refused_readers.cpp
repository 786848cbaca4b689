// read_gbq, read_hdf and HDFStore: this build has no BigQuery or HDF5 back end. Each checks
// its arguments as a working reader would, then refuses; none opens a file or a connection,
// and no HDFStore object is ever made.
#include <fmt/format.h>
#include <nanobind/stl/string.h>

#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/module/class_catalogue.h"
#include "python/readers/other_readers.h"

namespace qv::py {

namespace {
namespace refused_readers_local {

void check_opt_str(const BoundArgs& a, std::size_t i, std::string_view name) {
  if (a.given(i)) (void)arg_opt_str(a[i], name);
}
void check_str(const BoundArgs& a, std::size_t i, std::string_view name) {
  if (a.given(i)) (void)arg_str(a[i], name);
}
void check_bool(const BoundArgs& a, std::size_t i, std::string_view name) {
  if (a.given(i)) (void)arg_bool(a[i], name);
}
void check_opt_int(const BoundArgs& a, std::size_t i, std::string_view name) {
  if (a.given(i)) (void)arg_opt_i64(a[i], name);
}

}  // namespace refused_readers_local
}  // namespace

nb::object read_gbq_entry(nb::handle args, nb::handle kwargs) {
  using namespace refused_readers_local;
  static const Signature sig("read_gbq",
                             {pos_required("query"), pos("project_id"), pos("index_col"), pos("col_order"),
                              pos("reauth"), pos("auth_local_webserver"), pos("dialect"), pos("location"),
                              pos("configuration"), pos("progress_bar_type"), pos("use_bqstorage_api"),
                              pos("max_results"), pos("dtypes")});
  const BoundArgs a = sig.bind(args, kwargs);
  (void)arg_str(a[0], "query");
  check_opt_str(a, 1, "project_id");
  check_bool(a, 4, "reauth");
  check_bool(a, 5, "auth_local_webserver");
  check_opt_str(a, 6, "dialect");
  check_opt_str(a, 7, "location");
  check_opt_dict_arg(a[8], "configuration");
  check_opt_str(a, 9, "progress_bar_type");
  if (a.given(10)) (void)arg_opt_bool(a[10], "use_bqstorage_api");
  check_opt_int(a, 11, "max_results");
  check_opt_dict_arg(a[12], "dtypes");
  raise_not_supported("read_gbq (no BigQuery backend)");
}

nb::object read_hdf_entry(nb::handle args, nb::handle kwargs) {
  using namespace refused_readers_local;
  static const Signature sig("read_hdf",
                             {pos_required("path_or_buf"), pos("key"), pos("mode"), pos("errors"), pos("where"),
                              pos("columns"), pos("start"), pos("stop"), pos("iterator"), pos("chunksize")},
                             /*var_args=*/false, /*var_kwargs=*/true);
  const BoundArgs a = sig.bind(args, kwargs);
  check_opt_str(a, 1, "key");
  check_str(a, 2, "mode");
  check_str(a, 3, "errors");
  check_opt_int(a, 6, "start");
  check_opt_int(a, 7, "stop");
  check_bool(a, 8, "iterator");
  check_opt_int(a, 9, "chunksize");
  raise_not_supported("read_hdf (no HDF5 backend in this build)");
}

nb::handle build_hdfstore_class() {
  using namespace refused_readers_local;
  auto cls = catalogue::start_class<PyHDFStore>(
      ClassId::HDFStore, true, false,
      QV_SIGNATURE_DOC("HDFStore(path, mode=\"a\", complevel=None, complib=None, fletcher32=False, **kwargs)"));
  // The constructor never completes, so no instance outlives the call.
  cls.def(
      "__init__",
      [](PyHDFStore*, nb::args args, nb::kwargs kwargs) {
        static const Signature sig("HDFStore",
                                   {pos_required("path"), pos("mode"), pos("complevel"), pos("complib"),
                                    pos("fletcher32")},
                                   /*var_args=*/false, /*var_kwargs=*/true);
        const BoundArgs a = sig.bind(args, kwargs);
        check_str(a, 1, "mode");
        check_opt_int(a, 2, "complevel");
        check_opt_str(a, 3, "complib");
        check_bool(a, 4, "fletcher32");
        raise_not_supported("HDFStore (no HDF5 backend in this build)");
      },
      nb::sig("def __init__(self, path, mode=\"a\", complevel=None, complib=None, fletcher32=False, **kwargs) "
              "-> None"));
  return catalogue::finish_class(cls, false);
}

}  // namespace qv::py
