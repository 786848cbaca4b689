#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame/model/column_labels.h"
#include "frame/model/data_frame.h"
#include "python/convert/user_dtype_name.h"
#include "python/dummies/dummy_encode.h"

namespace qv::py {

std::vector<std::uint64_t> default_dummy_positions(const frame::DataFrame& frame) {
  std::vector<std::uint64_t> out;
  const auto names = frame::frame_column_names(frame);
  for (std::uint64_t i = 0; i < names.size(); ++i) {
    const columnar::Column* column = frame::frame_column_at(frame, i);
    if (column == nullptr) continue;
    if (column->categories() != nullptr) {
      out.push_back(i);
      continue;
    }
    const std::string name = user_dtype_name(*column);
    if (name == "category" || name == "object" || name == "string") out.push_back(i);
  }
  return out;
}

std::vector<std::string> default_dummy_columns(const frame::DataFrame& frame) {
  std::vector<std::string> out;
  const auto names = frame::frame_column_names(frame);
  for (const std::uint64_t i : default_dummy_positions(frame)) out.emplace_back(names[i]);
  return out;
}

}  // namespace qv::py
