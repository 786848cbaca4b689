// ColumnStore: the columns of a frame keyed by name text, shared between copies.
//
// Eager form: `entries` (name, column) and `name_index` (name -> ascending positions,
// ordered by the names' bytes), each shared by reference count and copied by a writer
// when another handle holds it. Lazy form: a transpose plan whose column p is named by
// the decimal text of base + p; `built` keeps all columns once something needs them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "columnar/storage/column.h"
#include "frame/model/lazy_transpose.h"
#include "types/once_cell.h"

namespace qv::frame {

struct StoreEntry {
  std::string name;
  Column column;
};
using EntryList = std::vector<StoreEntry>;
// std::string compares as unsigned bytes, shorter prefix first.
using NameIndex = std::map<std::string, std::vector<std::uint64_t>, std::less<>>;

struct EagerParts {
  std::shared_ptr<EntryList> entries;
  std::shared_ptr<NameIndex> name_index;
};

struct LazyStore {
  PlanPtr plan;
  std::int64_t base = 0;
  OnceCell<EagerParts> built;
};

struct ColumnStore {
  std::variant<EagerParts, LazyStore> form;

  bool is_lazy() const { return std::holds_alternative<LazyStore>(form); }
  const EagerParts* eager() const { return std::get_if<EagerParts>(&form); }
  EagerParts* eager() { return std::get_if<EagerParts>(&form); }
  const LazyStore* lazy() const { return std::get_if<LazyStore>(&form); }
};

ColumnStore empty_column_store();
EagerParts empty_eager_parts();
ColumnStore column_store_from_parts(EagerParts parts);
// The lazy store of a transpose.
ColumnStore column_store_lazy(PlanPtr plan, std::int64_t base);

// The uniquely held entry list / name map of the parts (copied first when shared).
EntryList& column_store_entries_mut(EagerParts& parts);
NameIndex& column_store_name_index_mut(EagerParts& parts);

void column_store_insert(EagerParts& parts, std::string name, Column column);
// Replaces the first column of the name and returns the old one; inserts otherwise.
std::optional<Column> column_store_set(EagerParts& parts, std::string name, Column column);
// Every column of the name gets its own copy; inserts otherwise.
void column_store_set_all(EagerParts& parts, std::string_view name, Column column);
void column_store_rebuild_name_map(EagerParts& parts);
// The i-th request of a name takes its i-th stored column; extra requests repeat (a
// copy of) the first one placed; unrequested columns follow in their old order.
void column_store_in_order(EagerParts& parts, const std::vector<std::string>& names);

// Turns a lazy store eager in place; returns the eager parts.
EagerParts& column_store_materialize(ColumnStore& store);
// The eager parts, filling a lazy store's `built` cell (the store stays lazy).
const EagerParts& column_store_eager_view(const ColumnStore& store);

// First column of the name, or null. A lazy, unbuilt store builds one page at most.
const Column* column_lookup(const ColumnStore& store, std::string_view name);
const Column* column_lookup_materialized(const ColumnStore& store, std::string_view name);
// As column_lookup_materialized; an absent name panics "no entry found for key".
const Column& column_store_column(const ColumnStore& store, std::string_view name);
std::uint64_t column_store_name_count(const ColumnStore& store, std::string_view name);
// Number of columns without building a lazy store.
std::uint64_t column_store_len(const ColumnStore& store);

ColumnStore column_store_clone(const ColumnStore& store);
// Entries in the map's key order.
ColumnStore column_store_from_map(std::map<std::string, Column, std::less<>> columns);
// All columns of a plan as eager parts, in the byte order of their names.
EagerParts transpose_page_materialize(const TransposePlan& plan, std::int64_t base);

// The position that a column name stands for in a lazy store of `count` columns from
// `base`: only the canonical decimal text of an int64 counts.
std::optional<std::uint64_t> lazy_position_of_name(std::string_view name, std::int64_t base, std::uint64_t count);

}  // namespace qv::frame
