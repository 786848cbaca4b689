// The texts of CSV fields: floats in Python repr form, the common text form of a datetime
// column, and the field quoting of the writer's three record writers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::io {

struct CsvWriteOptions;

// Python repr of a 64-bit float: "1e-05", "0.0001", "1000000000000000.0", "1e+16", "inf".
std::string float_repr_text(double x);
void float_repr_into(std::string& out, double x);
// The repr of a value held in single precision: shortest float32 digits, positional for
// 1e-4 <= |v| < 1e6 ("1.6777216e+07", "100.0", "3e-05").
std::string float32_repr_text(double x);
void float32_repr_into(std::string& out, double x);
// Every "." of a float text becomes `decimal`.
std::string apply_decimal_mark(std::string text, char decimal);

// One text form for a whole datetime column: dates alone when every value is midnight,
// else seconds with the fewest fraction digits (0, 3, 6 or 9) that keep every value.
struct DatetimeTextPlan {
  bool date_only = true;
  std::uint8_t fraction_digits = 0;
};
// NaT values are skipped.
DatetimeTextPlan datetime_text_plan(std::span<const std::int64_t> ns);
std::string datetime_text(std::int64_t ns, const DatetimeTextPlan& plan);
void datetime_text_into(std::string& out, std::int64_t ns, const DatetimeTextPlan& plan);

// The default dialect's field: quoted (inner double quotes doubled) when it holds `sep`, a
// line break or a double quote; an empty lone field is written as "".
void append_csv_field(std::string& out, std::string_view text, char sep, bool single_field);

// True when the text reads as a decimal float (sign, digits, fraction, exponent, or
// inf/infinity/nan in any case); the empty text does not.
bool reads_as_number(std::string_view text);

// One field by Python csv's writer rules (no record-level checks).
void append_python_csv_field(std::string& out, std::string_view text, const CsvWriteOptions& options);

// One record joined by Python csv's writer rules, terminator appended. Throws IoError
// (CsvModuleError) "need to escape, but no escapechar set" or "single empty field record
// must be quoted".
std::string write_python_csv_record(const std::vector<std::string>& fields, const CsvWriteOptions& options);

}  // namespace qv::io
