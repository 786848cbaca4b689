// Short builders and readers of MultiIndex records for the MultiIndex tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "index/index_errors.h"
#include "index/multi_index.h"
#include "label_helpers.h"

namespace qv::index::test {

inline MultiIndex rows(std::vector<RowTuple> tuples) { return multiindex_from_tuples(std::move(tuples)); }

// Names from texts; "" stands for an absent name.
inline LevelNames names(std::initializer_list<const char*> texts) {
  LevelNames out;
  for (const char* t : texts) {
    if (std::string(t).empty()) {
      out.emplace_back(std::nullopt);
    } else {
      out.emplace_back(label_name_from_str(t));
    }
  }
  return out;
}

inline MultiIndex named(MultiIndex mi, std::initializer_list<const char*> texts) {
  return multiindex_with_names(std::move(mi), names(texts));
}

// "(a, 1)" per row.
inline std::vector<std::string> shown(const MultiIndex& mi) { return multiindex_format(mi); }

// Name texts, "" for absent.
inline std::vector<std::string> name_texts(const MultiIndex& mi) {
  std::vector<std::string> out;
  for (const auto& n : mi.names) out.push_back(n ? n->text : "");
  return out;
}

// The IndexEngineError `fn` throws; fails the test when it throws none.
inline IndexEngineError engine_error(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const IndexEngineError& e) {
    return e;
  }
  ADD_FAILURE() << "no IndexEngineError thrown";
  return IndexEngineError::invalid_argument("<none>");
}

inline std::string panic_message(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const qv::Panic& p) {
    return p.what();
  }
  return "";
}

}  // namespace qv::index::test
