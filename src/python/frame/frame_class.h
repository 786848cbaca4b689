// The DataFrame and Series classes are defined family by family: each family of members
// lives in its own file and adds itself to the class object its builder starts.
#pragma once

#include <nanobind/nanobind.h>

#include "python/module/class_values.h"

namespace qv::py {

namespace nb = nanobind;

using FrameClass = nb::class_<PyDataFrame>;
using SeriesClass = nb::class_<PySeries>;

// DataFrame members, one family per file.
void define_frame_construction(FrameClass& cls);  // constructor, from_dict
void define_frame_records(FrameClass& cls);       // from_records
void define_frame_axes(FrameClass& cls);          // index, columns, axes, keys, iteration of labels
void define_frame_columns(FrameClass& cls);       // column read, set, delete, insert, assign, pop
void define_frame_dtypes(FrameClass& cls);        // astype, dtype inference, select_dtypes, flags, attrs, copy, equals
void define_frame_numpy(FrameClass& cls);         // numpy arrays, records, iteration, pickling, memory
void define_frame_operators(FrameClass& cls);     // arithmetic and unary slots, flexible arithmetic
void define_frame_logical(FrameClass& cls);  // &, |, ^, @, dot
void define_frame_compare(FrameClass& cls);  // comparison methods and operators
void define_frame_ufunc_clip(FrameClass& cls);  // __array_ufunc__, clip
void define_frame_combine(FrameClass& cls);  // combine, update, compare
void define_frame_round(FrameClass& cls);  // round
void define_frame_shape(FrameClass& cls);         // shape attributes, transpose, indexer objects
void define_frame_method_bodies(FrameClass& cls); // sorting, index shaping, time axis, transform
void define_frame_plotting(FrameClass& cls);      // plot, plot_to_svg/html/file, style
void define_frame_text(FrameClass& cls);  // repr, to_string
void define_frame_html_info(FrameClass& cls);  // to_html, info, to_dict
void define_frame_writers_a(FrameClass& cls);  // to_excel, to_latex, to_markdown, to_stata, to_parquet, to_feather, to_clipboard, to_xarray, refused formats
void define_frame_writers_b(FrameClass& cls);  // to_pickle, to_sql, to_xml
void define_frame_outputs(FrameClass& cls);  // to_csv, to_json
void define_frame_reductions(FrameClass& cls);  // sum, prod, product, mean, median, min, max
void define_frame_moments(FrameClass& cls);  // std, var, sem, skew, kurt, kurtosis
void define_frame_cumulative(FrameClass& cls);  // cumsum, cumprod, cummin, cummax, diff, shift, pct_change
void define_frame_describe(FrameClass& cls);  // describe, quantile
void define_frame_corr_rank(FrameClass& cls);  // corr, cov, corrwith, rank, mode
void define_frame_truth_counts(FrameClass& cls);  // all, any, idxmax, idxmin, value_counts, count, nunique
void define_frame_merge(FrameClass& cls);       // merge
void define_frame_join(FrameClass& cls);        // join
void define_frame_windows(FrameClass& cls);     // rolling, ewm, resample
void define_frame_pivot_table(FrameClass& cls);  // pivot_table
void define_frame_pivot_melt(FrameClass& cls);  // pivot, melt
void define_frame_stacking(FrameClass& cls);    // stack, unstack, explode
void define_frame_apply(FrameClass& cls);       // apply, map, applymap, agg, aggregate, pipe

// Series members.
void define_series_construction(SeriesClass& cls);
void define_series_time_axis(SeriesClass& cls);  // tz_localize, tz_convert, to_period, to_timestamp
void define_series_numpy(SeriesClass& cls);  // to_numpy
void define_series_attributes(SeriesClass& cls);  // shape, dtype, name, index, accessors, indexers
void define_series_values(SeriesClass& cls);  // values out to Python and numpy
void define_series_methods(SeriesClass& cls);  // copies, casts and small methods
void define_series_pickle(SeriesClass& cls);  // pickling
void define_series_operators(SeriesClass& cls);  // arithmetic and unary operators, flexible methods
void define_series_logical(SeriesClass& cls);  // &, |, ^, @, dot
void define_series_compare(SeriesClass& cls);  // rich comparisons
void define_series_ufunc_clip(SeriesClass& cls);  // __array_ufunc__, clip
void define_series_combine(SeriesClass& cls);  // combine, combine_first, update, compare
void define_series_setitem(SeriesClass& cls);  // item assignment, attribute access by label
void define_series_text(SeriesClass& cls);  // repr, to_string
void define_series_html_info(SeriesClass& cls);  // info, to_dict
void define_series_outputs(SeriesClass& cls);  // to_csv, to_json
void define_series_writers_a(SeriesClass& cls);  // to_excel, to_latex, to_markdown, to_clipboard, to_xarray
void define_series_writers_b(SeriesClass& cls);  // to_pickle, to_sql, to_xml
void define_series_plotting(SeriesClass& cls);  // hist, boxplot, plot_to_*
void define_series_between(SeriesClass& cls);  // between
void define_series_reductions(SeriesClass& cls);  // sum … kurtosis, count, nunique
void define_series_cumulative(SeriesClass& cls);  // cumsum, cumprod, cummin, cummax, diff, shift, pct_change
void define_series_describe(SeriesClass& cls);  // describe, quantile
void define_series_corr_rank(SeriesClass& cls);  // corr, cov, autocorr, rank, mode
void define_series_truth_counts(SeriesClass& cls);  // all, any, argmax, argmin, idxmax, idxmin, value_counts

}  // namespace qv::py
