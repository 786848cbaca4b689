// The "table" orient of read_json: a schema of typed fields and the rows. Python's json
// module parses the text; the module's public classes rebuild the dtypes and the index.
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nanobind/stl/string.h>

#include "python/errors/py_errors.h"
#include "python/readers/json_read_steps.h"

namespace qv::py {

namespace {
namespace json_table_orient_local {

// field.get(key); an error of the call itself is an absent member.
nb::object optional_member(nb::handle field, const char* key) {
  try {
    return field.attr("get")(key);
  } catch (nb::python_error& e) {
    if (!e.matches(PyExc_Exception)) throw;
    return nb::none();
  }
}

nb::object column_of_kind(nb::handle module, nb::handle field, nb::handle column, std::string_view kind) {
  if (kind == "number") return column.attr("astype")("float64");
  if (kind == "integer") return column.attr("astype")("int64");
  if (kind == "boolean") return column.attr("astype")("bool");
  if (kind == "datetime") {
    nb::object instants = module.attr("to_datetime")(column);
    nb::object zone = field.attr("get")("tz");
    if (zone.is_none()) return instants;
    return instants.attr("dt").attr("tz_convert")(zone);
  }
  if (kind == "duration") return module.attr("to_timedelta")(column);
  return nb::borrow(column);
}

}  // namespace json_table_orient_local
}  // namespace

nb::object read_json_table(std::string_view text) {
  using namespace json_table_orient_local;
  nb::object module = nb::module_::import_("quorvin");
  nb::object json_text = nb::steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
  if (!json_text.is_valid()) throw nb::python_error();
  nb::object document = nb::module_::import_("json").attr("loads")(json_text);
  nb::object schema = document[nb::str("schema")];
  std::vector<nb::object> fields;
  for (nb::handle field : nb::object(schema[nb::str("fields")])) fields.push_back(nb::borrow(field));

  nb::list names;
  for (const nb::object& field : fields) names.append(field[nb::str("name")]);
  nb::object frame = module.attr("DataFrame")(document[nb::str("data")], nb::arg("columns") = names);

  for (const nb::object& field : fields) {
    nb::object name = field[nb::str("name")];
    nb::object column = frame[name];
    nb::object kind = field[nb::str("type")];
    if (!PyUnicode_Check(kind.ptr())) {
      raise_type_error(fmt::format("table schema field type must be a str, not '{}'",
                                   nb::type_name(kind.type()).c_str()));
    }
    nb::object ext_dtype = optional_member(field, "extDtype");
    if (!ext_dtype.is_none()) {
      column = column.attr("astype")(ext_dtype);
    } else {
      column = column_of_kind(module, field, column, nb::cast<std::string>(kind));
    }
    frame[name] = column;
  }

  nb::object key = schema.attr("get")("primaryKey");
  if (key.is_none()) return frame;
  std::vector<nb::object> labels;
  for (nb::handle label : key) labels.push_back(nb::borrow(label));
  if (labels.empty()) return frame;
  if (labels.size() == 1) {
    frame = frame.attr("set_index")(labels[0]);
    if (PyUnicode_Check(labels[0].ptr()) && nb::cast<std::string>(labels[0]) == "index") {
      frame.attr("index").attr("name") = nb::none();
    }
    return frame;
  }
  nb::list key_list;
  for (const nb::object& label : labels) key_list.append(label);
  return frame.attr("set_index")(key_list);
}

}  // namespace qv::py
