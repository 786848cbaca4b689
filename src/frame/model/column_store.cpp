#include "frame/model/column_store.h"

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include "types/error.h"
#include "types/scalar_parse.h"

namespace qv::frame {

namespace {

const std::vector<std::uint64_t>* find_positions(const NameIndex& idx, std::string_view name) {
  auto it = idx.find(name);
  return it == idx.end() ? nullptr : &it->second;
}

const Column* first_of(const EagerParts& parts, std::string_view name) {
  const auto* pos = find_positions(*parts.name_index, name);
  if (!pos) return nullptr;
  QV_CHECK(!pos->empty() && pos->front() < parts.entries->size(), "column store position out of bounds");
  return &(*parts.entries)[pos->front()].column;
}

const EagerParts& lazy_built(const LazyStore& lazy) {
  return lazy.built.get_or_init([&] { return transpose_page_materialize(*lazy.plan, lazy.base); });
}

}  // namespace

EagerParts empty_eager_parts() {
  return EagerParts{std::make_shared<EntryList>(), std::make_shared<NameIndex>()};
}

ColumnStore empty_column_store() { return ColumnStore{empty_eager_parts()}; }

ColumnStore column_store_from_parts(EagerParts parts) { return ColumnStore{std::move(parts)}; }

ColumnStore column_store_lazy(PlanPtr plan, std::int64_t base) {
  ColumnStore store;
  store.form.emplace<LazyStore>();
  auto& lazy = std::get<LazyStore>(store.form);
  lazy.plan = std::move(plan);
  lazy.base = base;
  return store;
}

EntryList& column_store_entries_mut(EagerParts& parts) {
  if (!parts.entries) parts.entries = std::make_shared<EntryList>();
  else if (parts.entries.use_count() > 1) parts.entries = std::make_shared<EntryList>(*parts.entries);
  return *parts.entries;
}

NameIndex& column_store_name_index_mut(EagerParts& parts) {
  if (!parts.name_index) parts.name_index = std::make_shared<NameIndex>();
  else if (parts.name_index.use_count() > 1) parts.name_index = std::make_shared<NameIndex>(*parts.name_index);
  return *parts.name_index;
}

void column_store_insert(EagerParts& parts, std::string name, Column column) {
  EntryList& entries = column_store_entries_mut(parts);
  NameIndex& idx = column_store_name_index_mut(parts);
  const std::uint64_t pos = entries.size();
  idx[name].push_back(pos);
  entries.push_back(StoreEntry{std::move(name), std::move(column)});
}

std::optional<Column> column_store_set(EagerParts& parts, std::string name, Column column) {
  if (const auto* pos = find_positions(*parts.name_index, name)) {
    QV_CHECK(!pos->empty(), "column store name without positions");
    const std::uint64_t p = pos->front();
    EntryList& entries = column_store_entries_mut(parts);
    QV_CHECK(p < entries.size(), "column store position out of bounds");
    Column old = std::move(entries[p].column);
    entries[p].column = std::move(column);
    return old;
  }
  column_store_insert(parts, std::move(name), std::move(column));
  return std::nullopt;
}

void column_store_set_all(EagerParts& parts, std::string_view name, Column column) {
  if (const auto* pos = find_positions(*parts.name_index, name)) {
    QV_CHECK(!pos->empty(), "column store name without positions");
    const std::vector<std::uint64_t> positions = *pos;
    EntryList& entries = column_store_entries_mut(parts);
    for (std::uint64_t p : positions) {
      QV_CHECK(p < entries.size(), "column store position out of bounds");
      entries[p].column = columnar::column_clone(column);
    }
    return;
  }
  column_store_insert(parts, std::string(name), std::move(column));
}

void column_store_rebuild_name_map(EagerParts& parts) {
  NameIndex& idx = column_store_name_index_mut(parts);
  idx.clear();
  const EntryList& entries = *parts.entries;
  for (std::uint64_t i = 0; i < entries.size(); ++i) idx[entries[i].name].push_back(i);
}

void column_store_in_order(EagerParts& parts, const std::vector<std::string>& names) {
  const EntryList& cur = *parts.entries;
  if (cur.size() == names.size()) {
    bool same = true;
    for (std::uint64_t i = 0; i < names.size() && same; ++i) same = cur[i].name == names[i];
    if (same) return;
  }
  // Take the old list over: moved when held only here, copied otherwise.
  EntryList old = parts.entries.use_count() > 1 ? *parts.entries : std::move(*parts.entries);
  parts.entries = std::make_shared<EntryList>();
  std::vector<std::uint8_t> taken(old.size(), 0);
  EntryList out;
  out.reserve(std::max(old.size(), names.size()));
  absl::flat_hash_map<std::string_view, std::uint64_t> requested;
  absl::flat_hash_map<std::string_view, std::uint64_t> first_placed;
  const NameIndex& idx = *parts.name_index;
  for (const std::string& name : names) {
    std::uint64_t& k = requested[name];
    const auto* pos = find_positions(idx, name);
    if (pos && pos->size() > k && (*pos)[k] < old.size() && !taken[(*pos)[k]]) {
      const std::uint64_t p = (*pos)[k];
      taken[p] = 1;
      ++k;
      first_placed.try_emplace(name, out.size());
      out.push_back(std::move(old[p]));
    } else if (auto it = first_placed.find(name); it != first_placed.end()) {
      Column copy = columnar::column_clone(out[it->second].column);
      out.push_back(StoreEntry{name, std::move(copy)});
    }
  }
  for (std::uint64_t i = 0; i < old.size(); ++i)
    if (!taken[i]) out.push_back(std::move(old[i]));
  parts.entries = std::make_shared<EntryList>(std::move(out));
  column_store_rebuild_name_map(parts);
}

EagerParts transpose_page_materialize(const TransposePlan& plan, std::int64_t base) {
  std::vector<Column> columns = transpose_all_columns(plan);
  std::map<std::string, Column, std::less<>> by_name;
  for (std::uint64_t p = 0; p < columns.size(); ++p) {
    std::int64_t label = 0;
    QV_CHECK(!__builtin_add_overflow(base, static_cast<std::int64_t>(p), &label),
             "certified transpose column label must fit in i64");
    by_name.emplace(fmt::format("{}", label), std::move(columns[p]));
  }
  return *column_store_from_map(std::move(by_name)).eager();
}

EagerParts& column_store_materialize(ColumnStore& store) {
  if (auto* e = store.eager()) return *e;
  LazyStore lazy = std::move(std::get<LazyStore>(store.form));
  store.form = empty_eager_parts();
  EagerParts parts;
  if (const EagerParts* built = lazy.built.get()) parts = *built;
  else parts = transpose_page_materialize(*lazy.plan, lazy.base);
  store.form = std::move(parts);
  return std::get<EagerParts>(store.form);
}

const EagerParts& column_store_eager_view(const ColumnStore& store) {
  if (const auto* e = store.eager()) return *e;
  return lazy_built(*store.lazy());
}

std::optional<std::uint64_t> lazy_position_of_name(std::string_view name, std::int64_t base, std::uint64_t count) {
  // Only the text a label prints as names a column.
  const std::optional<std::int64_t> value = types::parse_decimal_int64(name, types::DecimalForm::Canonical);
  if (!value) return std::nullopt;
  std::int64_t pos = 0;
  if (__builtin_sub_overflow(*value, base, &pos) || pos < 0) return std::nullopt;
  if (static_cast<std::uint64_t>(pos) >= count) return std::nullopt;
  return static_cast<std::uint64_t>(pos);
}

const Column* column_lookup(const ColumnStore& store, std::string_view name) {
  if (const auto* e = store.eager()) return first_of(*e, name);
  const LazyStore& lazy = *store.lazy();
  if (const EagerParts* built = lazy.built.get()) return first_of(*built, name);
  auto pos = lazy_position_of_name(name, lazy.base, lazy.plan->count);
  if (!pos) return nullptr;
  return &transpose_plan_column(*lazy.plan, *pos);
}

const Column* column_lookup_materialized(const ColumnStore& store, std::string_view name) {
  return first_of(column_store_eager_view(store), name);
}

const Column& column_store_column(const ColumnStore& store, std::string_view name) {
  const Column* c = column_lookup_materialized(store, name);
  QV_CHECK(c != nullptr, "no entry found for key");
  return *c;
}

std::uint64_t column_store_name_count(const ColumnStore& store, std::string_view name) {
  const auto* pos = find_positions(*column_store_eager_view(store).name_index, name);
  return pos ? pos->size() : 0;
}

std::uint64_t column_store_len(const ColumnStore& store) {
  if (const auto* e = store.eager()) return e->entries->size();
  return store.lazy()->plan->count;
}

ColumnStore column_store_clone(const ColumnStore& store) { return store; }

ColumnStore column_store_from_map(std::map<std::string, Column, std::less<>> columns) {
  EagerParts parts = empty_eager_parts();
  parts.entries->reserve(columns.size());
  for (auto& [name, column] : columns) column_store_insert(parts, name, std::move(column));
  return ColumnStore{std::move(parts)};
}

}  // namespace qv::frame
