// The merge request as the binding layer hands it to the engine, and the first checks
// every merge applies to it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv::join {

// Join kind; the numeric values are the encoding every merge routine uses.
enum class MergeHow : std::uint8_t { Inner = 0, Left = 1, Right = 2, Outer = 3, Cross = 4 };

// Key relationship a merge may be asked to check.
enum class MergeValidate : std::uint8_t { OneToOne = 0, OneToMany = 1, ManyToOne = 2, ManyToMany = 3 };

// "one_to_one", "one_to_many", "many_to_one", "many_to_many".
const char* merge_validate_name(MergeValidate validate);

// Left and right suffix; an absent element means no suffix on that side.
using SuffixPair = std::pair<std::optional<std::string>, std::optional<std::string>>;

struct MergeRequest {
  MergeHow how = MergeHow::Inner;
  std::vector<std::string> left_on;
  std::vector<std::string> right_on;
  std::optional<std::string> indicator;
  std::optional<SuffixPair> suffixes;  // absent: default_suffixes()
  bool sort = false;
  std::optional<MergeValidate> validate;
};

// ("_x", "_y").
SuffixPair default_suffixes();

// The request's pair, or the default pair when it has none.
SuffixPair effective_suffixes(const MergeRequest& request);

// Returns the name unchanged; refuses a name that is empty or only Unicode white space
// with "merge indicator column name must be non-empty".
std::optional<std::string> check_indicator_name(const std::optional<std::string>& name);

}  // namespace qv::join
