// DataFrame.to_sql and Series.to_sql: a table written through a DB-API connection.
#pragma once

#include <string>
#include <string_view>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

// The name as an SQL quoted identifier: in double quotes, each double quote inside doubled.
// Table and column names reach SQL text only this way.
std::string sql_quoted_identifier(std::string_view name);
// The DB-API connection of a `con` argument: a str opens an SQLite database at the path it
// names (after a leading "sqlite:///" or "sqlite://"); anything else is the connection itself.
nb::object sql_connection(nb::handle con);

// Bind and check the to_sql arguments, then write; returns the row count as an int.
nb::object frame_to_sql(const frame::DataFrame& frame, nb::handle args, nb::handle kwargs);
nb::object series_to_sql(const frame::Series& series, nb::handle args, nb::handle kwargs);

}  // namespace qv::py
