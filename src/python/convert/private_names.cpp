#include "python/convert/private_names.h"

#include "frame/model/column_labels.h"

namespace qv::py {

std::string untaken_column_name(const frame::DataFrame& frame, std::string name) {
  while (frame::frame_column(frame, name) != nullptr) name += '_';
  return name;
}

std::string untaken_column_name_in_both(const frame::DataFrame& a, const frame::DataFrame& b, std::string name) {
  while (frame::frame_column(a, name) != nullptr || frame::frame_column(b, name) != nullptr) name += '_';
  return name;
}

}  // namespace qv::py
