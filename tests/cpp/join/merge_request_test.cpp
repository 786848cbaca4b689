#include "join/merge_request.h"

#include "join_test_support.h"

namespace qv::join {
namespace {

using testing::rejection_of;

TEST(MergeRequest, IndicatorNameMustHoldMoreThanWhiteSpace) {
  const std::string refused = "merge indicator column name must be non-empty";
  for (const char* name : {"", "   ", "\t\n", "\xE3\x80\x80", " \xC2\xA0 "}) {
    EXPECT_EQ(rejection_of([&] { check_indicator_name(std::string(name)); }), refused) << name;
  }
  for (const char* name : {"_merge", "a b", " x ", "\xC3\xA9"}) {
    EXPECT_EQ(check_indicator_name(std::string(name)), std::optional<std::string>(name));
  }
  EXPECT_EQ(check_indicator_name(std::nullopt), std::nullopt);
}

TEST(MergeRequest, DefaultsAndEncodings) {
  EXPECT_EQ(default_suffixes(), SuffixPair(std::string("_x"), std::string("_y")));
  MergeRequest request;
  EXPECT_EQ(request.how, MergeHow::Inner);
  EXPECT_FALSE(request.sort);
  EXPECT_EQ(effective_suffixes(request), default_suffixes());
  request.suffixes = SuffixPair(std::string("_l"), std::nullopt);
  EXPECT_EQ(effective_suffixes(request), SuffixPair(std::string("_l"), std::nullopt));
  EXPECT_EQ(static_cast<int>(MergeHow::Cross), 4);
  EXPECT_EQ(static_cast<int>(MergeValidate::ManyToMany), 3);
  EXPECT_STREQ(merge_validate_name(MergeValidate::OneToMany), "one_to_many");
  EXPECT_STREQ(merge_validate_name(MergeValidate::ManyToOne), "many_to_one");
}

}  // namespace
}  // namespace qv::join
