// Aggregation by one text key held as one contiguous buffer: the texts are coded
// straight into group ids (no GroupKeys), then the value columns go to the fan-out.
#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <absl/hash/hash.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "columnar/sort/text_sort.h"
#include "columnar/storage/shared_buf.h"
#include "frame/groupby/dense_paths_internal.h"
#include "frame/groupby/group_aggregate.h"
#include "frame/model/series.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace text_key_paths_local {

// The sample that decides between hashing and sorting every row.
constexpr std::size_t kSortSample = 8192;

struct TextCoding {
  std::vector<std::uint64_t> ids;
  std::vector<std::uint64_t> first_rows;  // per group id
  std::vector<std::uint64_t> order;       // group ids in output order
};

TextCoding code_by_hash(std::span<const std::string_view> texts) {
  TextCoding out;
  out.ids.resize(texts.size());
  absl::flat_hash_map<std::string_view, std::uint64_t> id_of;
  for (std::size_t r = 0; r < texts.size(); ++r) {
    auto [it, inserted] = id_of.try_emplace(texts[r], out.first_rows.size());
    if (inserted) out.first_rows.push_back(r);
    out.ids[r] = it->second;
  }
  return out;
}

// Every row sorted by text; a new text starts a group, so ids follow the sorted order.
TextCoding code_by_sort(std::span<const std::string_view> texts) {
  TextCoding out;
  out.ids.resize(texts.size());
  const std::vector<std::uint64_t> perm = columnar::column_argsort(texts, true);
  for (std::size_t i = 0; i < perm.size(); ++i) {
    const std::uint64_t r = perm[i];
    if (i == 0 || texts[r] != texts[perm[i - 1]]) out.first_rows.push_back(r);
    out.ids[r] = out.first_rows.size() - 1;
  }
  out.order.resize(out.first_rows.size());
  for (std::uint64_t g = 0; g < out.order.size(); ++g) out.order[g] = g;
  return out;
}

// Texts of one common length up to 16 bytes read as one integer (bytes in order, most
// significant first): the same equality as the texts, hashed and compared cheaper.
template <class Word>
Word text_word(std::string_view t) {
  Word w = 0;
  for (const char ch : t) w = static_cast<Word>((w << 8) | static_cast<unsigned char>(ch));
  return w;
}

struct Word128Hash {
  std::size_t operator()(unsigned __int128 w) const {
    return absl::HashOf(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(w >> 64));
  }
};

template <class Word, class Hash>
TextCoding code_by_word(std::span<const std::string_view> texts) {
  TextCoding out;
  out.ids.resize(texts.size());
  absl::flat_hash_map<Word, std::uint64_t, Hash> id_of;
  for (std::size_t r = 0; r < texts.size(); ++r) {
    auto [it, inserted] = id_of.try_emplace(text_word<Word>(texts[r]), out.first_rows.size());
    if (inserted) out.first_rows.push_back(r);
    out.ids[r] = it->second;
  }
  return out;
}

// The hashed coding, through integer words when every text has one length up to 16.
TextCoding code_repeated(std::span<const std::string_view> texts) {
  const std::size_t len = texts.empty() ? 0 : texts.front().size();
  const bool common = std::all_of(texts.begin(), texts.end(), [&](std::string_view t) { return t.size() == len; });
  if (common && len >= 1 && len <= 8) return code_by_word<std::uint64_t, absl::Hash<std::uint64_t>>(texts);
  if (common && len >= 9 && len <= 16) return code_by_word<unsigned __int128, Word128Hash>(texts);
  return code_by_hash(texts);
}

bool mostly_repeated(std::span<const std::string_view> texts) {
  const std::size_t sample = std::min(texts.size(), kSortSample);
  absl::flat_hash_set<std::string_view> distinct(texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(sample));
  return distinct.size() * 4 < sample * 3;
}

}  // namespace text_key_paths_local
}  // namespace

using namespace text_key_paths_local;

DataFrame aggregate_by_text_key(const FrameGrouping& gb, const std::vector<std::string>& value_columns,
                                std::span<const char> bytes, std::span<const std::uint64_t> offsets,
                                std::string_view name) {
  const std::size_t n = offsets.empty() ? 0 : offsets.size() - 1;
  std::vector<std::string_view> texts(n);
  for (std::size_t r = 0; r < n; ++r) {
    QV_CHECK(offsets[r] <= offsets[r + 1] && offsets[r + 1] <= bytes.size(),
             "text key offsets must not decrease or pass the end of the buffer");
    texts[r] = std::string_view(bytes.data() + offsets[r], offsets[r + 1] - offsets[r]);
  }
  TextCoding coding;
  if (!gb.sort) {
    coding = code_by_hash(texts);
    coding.order.resize(coding.first_rows.size());
    for (std::uint64_t g = 0; g < coding.order.size(); ++g) coding.order[g] = g;
  } else if (mostly_repeated(texts)) {
    coding = code_repeated(texts);
    std::vector<std::string_view> group_texts(coding.first_rows.size());
    for (std::size_t g = 0; g < group_texts.size(); ++g) group_texts[g] = texts[coding.first_rows[g]];
    coding.order = columnar::column_argsort(group_texts, true);
  } else {
    coding = code_by_sort(texts);
  }

  std::vector<char> label_bytes;
  std::vector<std::uint64_t> label_offsets{0};
  label_offsets.reserve(coding.order.size() + 1);
  for (const std::uint64_t g : coding.order) {
    const std::string_view t = texts[coding.first_rows[g]];
    label_bytes.insert(label_bytes.end(), t.begin(), t.end());
    label_offsets.push_back(label_bytes.size());
  }
  Index index = index::index_from_storage(index::utf8_buffer_storage(columnar::share_vec(std::move(label_bytes)),
                                                                     columnar::share_vec(std::move(label_offsets))));
  if (gb.key_names.size() == 1) index = index_with_name(index, gb.key_names.front());

  const std::uint64_t groups = coding.first_rows.size();
  DenseGroupIds ids{std::move(coding.ids), groups, std::move(coding.order)};
  return aggregate_columns_by_codes(gb.df(), value_columns, ids, name, std::move(index));
}

}  // namespace qv::frame
