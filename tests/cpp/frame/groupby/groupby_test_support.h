// Key columns, grouped frames and readable group listings shared by the groupby tests.
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/frame_test_support.h"
#include "frame/groupby/frequency_bins.h"
#include "frame/groupby/frequency_labels.h"
#include "frame/groupby/group_keys.h"
#include "types/calendar.h"
#include "types/error.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::frame::testing {

// A text column; nullopt cells are missing.
inline Column texts(std::vector<std::optional<std::string>> v) {
  std::vector<types::Scalar> cells;
  cells.reserve(v.size());
  for (auto& s : v) cells.push_back(s ? types::Scalar::utf8(std::move(*s)) : types::Scalar::null());
  return columnar::column_from_scalars(std::move(cells));
}
inline Column floats(std::vector<double> v) { return columnar::column_from_f64_vec(std::move(v)); }

// The cells of column j as doubles (Int64 widened), missing as NaN, for comparing
// results that may type a cell differently.
inline std::vector<double> column_doubles(const DataFrame& f, std::uint64_t j) {
  std::vector<double> out;
  for (const types::Scalar& v : columnar::column_values(*frame_column_at(f, j))) {
    if (v.is_missing()) {
      out.push_back(kNaN);
    } else if (v.is(types::ScalarTag::Int64)) {
      out.push_back(static_cast<double>(v.as_int64()));
    } else {
      out.push_back(v.as_f64());
    }
  }
  return out;
}

// A categorical text column over `categories` in that order; code -1 is missing.
inline Column categorical(std::vector<std::int32_t> codes, std::vector<std::string> categories) {
  columnar::CategoricalMeta meta;
  for (auto& c : categories) meta.categories.push_back(types::Scalar::utf8(std::move(c)));
  return columnar::column_from_codes_and_categories(std::move(codes), std::move(meta));
}

// A frame with no rows and the named Int64 columns.
inline DataFrame empty_int_frame(const std::vector<std::string>& names) {
  std::vector<std::pair<std::string, Column>> pairs;
  for (const auto& n : names) pairs.emplace_back(n, ints({}));
  return frame_of(std::move(pairs));
}

// Each group as "<label>:<rows>", the label being group_key_value at the first row.
inline std::vector<std::string> group_listing(const FrameGrouping& grouping, const GroupKeys& groups) {
  std::vector<std::string> out;
  for (std::uint64_t g = 0; g < groups.group_count(); ++g) {
    std::string rows;
    for (const std::uint64_t r : groups.rows[g]) rows += (rows.empty() ? "" : ",") + std::to_string(r);
    out.push_back(types::label_to_string(group_key_value(grouping, groups.first_row(g))) + ":" + rows);
  }
  return out;
}

// The instant of a civil date and time of day, in nanoseconds since the epoch.
inline std::int64_t ns_at(std::int64_t y, std::uint32_t mo, std::uint32_t d, std::int64_t h = 0, std::int64_t mi = 0,
                          std::int64_t s = 0, std::int64_t sub = 0) {
  return types::days_from_civil(y, mo, d) * types::kNanosPerDay + h * types::kNanosPerHour +
         mi * types::kNanosPerMinute + s * types::kNanosPerSecond + sub;
}

// The rows of each frequency bin, in bin order.
inline std::vector<std::vector<std::uint64_t>> rows_in_order(const FrequencyBins& bins) {
  std::vector<std::vector<std::uint64_t>> out;
  for (const std::string& label : bins.bin_labels) {
    const auto it = bins.rows_by_label.find(label);
    EXPECT_NE(it, bins.rows_by_label.end()) << label;
    out.push_back(it == bins.rows_by_label.end() ? std::vector<std::uint64_t>{} : it->second);
  }
  return out;
}

// A binning that succeeded with these bin labels and rows per bin; with `stamp_texts`,
// also these closed-side stamps, each text reading as its instant.
inline void expect_binned(const FrequencyBinning& got, const std::vector<std::string>& bin_labels,
                          const std::vector<std::vector<std::uint64_t>>& rows,
                          const std::vector<std::string>* stamp_texts) {
  EXPECT_EQ(got.status, FrequencyBinStatus::Binned);
  EXPECT_EQ(got.bins.bin_labels, bin_labels);
  EXPECT_EQ(rows_in_order(got.bins), rows);
  EXPECT_EQ(got.bins.rows_by_label.size(), bin_labels.size());
  if (!stamp_texts) return;
  std::vector<std::string> texts;
  for (const auto& [text, ns] : got.bins.bin_stamps) {
    texts.push_back(text);
    EXPECT_EQ(label_to_timestamp_ns(types::IndexLabel::utf8(text)), ns) << text;
  }
  EXPECT_EQ(texts, *stamp_texts);
}

}  // namespace qv::frame::testing
