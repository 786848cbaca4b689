#include "io/json_lines_writer.h"

#include "frame/model/frame_error.h"
#include "frame/render/json_render.h"
#include "io/io_error.h"

namespace qv::io {

std::string write_json_frame(const frame::DataFrame& frame, std::uint32_t double_precision) {
  try {
    return frame::json_lines_of_records(frame, double_precision);
  } catch (const frame::FrameError& e) {
    throw IoError::json(frame::frame_error_display(e));
  }
}

}  // namespace qv::io
