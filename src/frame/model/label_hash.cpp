#include "frame/model/label_hash.h"

#include <bit>
#include <cmath>
#include <optional>
#include <vector>

#include "types/scalar_display.h"

namespace qv::frame {

using types::IndexLabel;
using types::IndexLabelKind;
using types::IntervalSubtype;
using types::ObjectValue;
using types::Scalar;
using types::ScalarKey;
using types::ScalarTag;

namespace {

std::uint64_t folded(std::uint64_t bits) { return bits ^ (bits >> 32); }

// A copy of a list element whose text differs from that of an element it equals:
// 0.0 and -0.0 are equal floats, and interval equality ignores the subtype (which
// changes how the bounds print). None when the element's own text is already canonical.
std::optional<Scalar> canonical_element(const Scalar& v) {
  switch (v.tag()) {
    case ScalarTag::Float64:
      if (v.as_f64() == 0.0 && std::signbit(v.as_f64())) return Scalar::float64(0.0);
      return std::nullopt;
    case ScalarTag::Interval: {
      auto i = v.as_interval();
      const bool zero_sign = (i.left == 0.0 && std::signbit(i.left)) || (i.right == 0.0 && std::signbit(i.right));
      if (!zero_sign && i.subtype == IntervalSubtype::Float64) return std::nullopt;
      if (i.left == 0.0) i.left = 0.0;
      if (i.right == 0.0) i.right = 0.0;
      i.subtype = IntervalSubtype::Float64;
      return Scalar::interval(i);
    }
    case ScalarTag::Object: {
      const ObjectValue& o = v.as_object();
      if (o.kind() != ObjectValue::Kind::List) return std::nullopt;
      const auto& items = o.list_items();
      std::optional<std::vector<Scalar>> copy;
      for (std::size_t k = 0; k < items.size(); ++k) {
        auto c = canonical_element(items[k]);
        if (!c) continue;
        if (!copy) copy.emplace(items.begin(), items.end());
        (*copy)[k] = std::move(*c);
      }
      if (!copy) return std::nullopt;
      return Scalar::object(ObjectValue::list(std::move(*copy)));
    }
    default: return std::nullopt;
  }
}

void add_element_text(const Scalar& v, KeyHasher& h) {
  if (auto c = canonical_element(v))
    h.add_text(types::scalar_to_string(*c));
  else
    h.add_text(types::scalar_to_string(v));
}

}  // namespace

void scalar_key_hash(const ScalarKey& key, KeyHasher& h) {
  h.add_word(static_cast<std::uint64_t>(key.tag));
  switch (key.tag) {
    case ScalarTag::Null:
    case ScalarTag::Bool: h.add_word(key.byte); break;
    case ScalarTag::Int64:
    case ScalarTag::Timedelta64:
    case ScalarTag::Datetime64: h.add_word(key.word); break;
    case ScalarTag::Period:
      h.add_word(key.word);
      h.add_word(key.word2);  // the frequency: one ordinal of two frequencies is two values
      break;
    case ScalarTag::Float64: h.add_word(folded(key.word)); break;
    case ScalarTag::Utf8: h.add_text(key.text); break;
    case ScalarTag::Interval:
      h.add_word(folded(key.word));
      h.add_word(folded(key.word2));
      h.add_word(key.byte);
      break;
    case ScalarTag::Object: object_value_hash(*key.object, h); break;
  }
}

void scalar_keys_hash(std::span<const ScalarKey> keys, KeyHasher& h) {
  h.add_word(keys.size());
  for (const ScalarKey& k : keys) scalar_key_hash(k, h);
}

bool scalar_keys_eq(std::span<const ScalarKey> a, std::span<const ScalarKey> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

void label_hash(const IndexLabel& label, KeyHasher& h) {
  if (label.is(IndexLabelKind::Object)) {
    h.add_word(static_cast<std::uint64_t>(IndexLabelKind::Object));
    object_value_hash(label.as_object(), h);
    return;
  }
  // The index's own hasher feeds the same words for every other kind.
  types::label_hash(label, h.core());
}

void object_value_hash(const ObjectValue& value, KeyHasher& h) {
  switch (value.kind()) {
    case ObjectValue::Kind::List:
      h.add_word(0);
      for (const Scalar& item : value.list_items()) add_element_text(item, h);
      break;
    case ObjectValue::Kind::Host:
      h.add_word(1);
      h.add_word(value.host().host_hash());
      break;
    case ObjectValue::Kind::Bytes: {
      const std::string& b = value.bytes_value();
      h.add_word(2);
      h.add_word(b.size());
      h.add_word(hash_text_bytes(b));
      break;
    }
  }
}

std::uint64_t scalar_key_hash_value(const ScalarKey& key) {
  KeyHasher h;
  scalar_key_hash(key, h);
  return h.finish();
}

std::uint64_t label_hash_value(const IndexLabel& label) {
  KeyHasher h;
  label_hash(label, h);
  return h.finish();
}

}  // namespace qv::frame
