#include "join/merge_request.h"

#include "frame/model/frame_error.h"

namespace qv::join {
namespace {
namespace merge_request_local {

// Unicode White_Space code points.
bool is_unicode_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// True when every code point is white space. Bytes that do not decode count as
// non-space, so such a name is kept rather than refused on a guess.
bool only_white_space(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    std::uint32_t cp = 0;
    std::size_t len = 0;
    if (b0 < 0x80) {
      cp = b0;
      len = 1;
    } else if ((b0 & 0xE0) == 0xC0) {
      cp = b0 & 0x1F;
      len = 2;
    } else if ((b0 & 0xF0) == 0xE0) {
      cp = b0 & 0x0F;
      len = 3;
    } else if ((b0 & 0xF8) == 0xF0) {
      cp = b0 & 0x07;
      len = 4;
    } else {
      return false;
    }
    if (i + len > text.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (!is_unicode_space(cp)) return false;
    i += len;
  }
  return true;
}

}  // namespace merge_request_local
}  // namespace

const char* merge_validate_name(MergeValidate validate) {
  switch (validate) {
    case MergeValidate::OneToOne:
      return "one_to_one";
    case MergeValidate::OneToMany:
      return "one_to_many";
    case MergeValidate::ManyToOne:
      return "many_to_one";
    case MergeValidate::ManyToMany:
      return "many_to_many";
  }
  return "many_to_many";
}

SuffixPair default_suffixes() { return {std::string("_x"), std::string("_y")}; }

SuffixPair effective_suffixes(const MergeRequest& request) {
  return request.suffixes ? *request.suffixes : default_suffixes();
}

std::optional<std::string> check_indicator_name(const std::optional<std::string>& name) {
  if (name && merge_request_local::only_white_space(*name)) {
    throw frame::FrameError::compatibility_rejected("merge indicator column name must be non-empty");
  }
  return name;
}

}  // namespace qv::join
