// The element store against plain SQLite on the same schema and rows, in the same run: a batch
// save of 10,000 elements, 10,000 single inserts, a cached read by id (with 1,000, 10,000 and
// 100,000 elements cached; its raw twin reads the same ids in the same order from a table of
// that many rows), a listing of 10,000 elements by type and a search by a meta-data key (exposed column and json_extract). Each store
// benchmark has a "Raw" twin; the table printed at the end gives store time / raw time.
//
// The database lies in /dev/shm when the machine has it (else the temporary folder), so that the
// figures show the store's own cost rather than the disk's sync time; FELLGROVE_BENCH_DIR
// overrides the place.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/run_times_reporter.hpp"
#include "element/element_type_registry.hpp"
#include "storage/storage_state.hpp"

namespace {

using namespace fellgrove;

// The rank searches expect kCount / 50 hits, so this must stay a multiple of 50.
constexpr int kCount = 10'000;

// Email is the exposed attribute, and the raw statements reach it as the column attr_email. The
// rank that user() writes into the meta data is not declared here, which leaves it to the
// json_extract searches.
constexpr const char* kYaml = R"(USERS:
  ElementTypes:
    User:
      ExposedAttributesLocal: [Email]
      TypeSchema:
        Attributes:
          - Name: {AttributeType: string}
          - Email: {AttributeType: string}
)";

// An empty variable counts as unset. /dev/shm must be a writable directory to be chosen; otherwise
// the temporary folder is used.
std::filesystem::path bench_root() {
  if (const char* dir = std::getenv("FELLGROVE_BENCH_DIR"); dir != nullptr && *dir != '\0') return dir;
  if (std::filesystem::is_directory("/dev/shm") && ::access("/dev/shm", W_OK) == 0) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

// Owns one benchmark's directory for its lifetime. The process id and the name keep concurrent
// runs and different benchmarks apart, and leftovers under the same path are cleared first.
// Declare it before the store and the raw connection: locals are destroyed in reverse order, so
// those handles go before the files are removed.
struct Folder {
  std::filesystem::path path;
  explicit Folder(const std::string& name) : path(bench_root() / fmt::format("fellgrove-bench-{}-{}", ::getpid(), name)) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~Folder() { std::filesystem::remove_all(path); }
};

// The schema is parsed once, on the first call, and the one registry is shared by the stores of
// all benchmarks.
std::shared_ptr<const TypeRegistry> registry() {
  static auto r = [] {
    std::vector<YamlSchemaText> texts = {{"Users.YAML", kYaml}};
    return std::make_shared<const TypeRegistry>(TypeRegistry::from_texts(texts));
  }();
  return r;
}

// Raw benchmarks call this too, because the raw side creates no tables: it writes to and reads
// from the file that is set up here. A failure aborts the run, so callers need not check the
// result.
std::shared_ptr<StorageState> open_store(const std::filesystem::path& folder) {
  BootConfig config;
  config.user_data_folder = folder.string();
  const std::vector<std::string> dims = {"Users"};
  auto store = new_storage_state(config, "Bench", "com.example.bench", std::span<const std::string>(dims), registry());
  if (!store || !(*store)->initialize_storage()) std::abort();
  return *store;
}

Element user(int i, const std::string& prefix = "u") {
  Element e;
  e.element_id = fmt::format("{}-{:08d}-4c6b-8e2f-1a2b3c4d5e6f", prefix, i);
  e.element_type = "User";
  e.element_address = "[1]";
  e.element_topic = fmt::format("topic-{}", i % 100);
  const std::string blob = fmt::format(
      R"({{"InputSource":"LocalDB","InputSourceLocked":true,"it":{{"Email":"user{}@example.org","Name":"User number {}"}}}})",
      i, i);
  e.element_data_blob = Bytes(blob.begin(), blob.end());
  e.element_owner_id = "owner-1";
  e.element_meta_data = fmt::format(R"({{"email":"user{}@example.org","rank":"r{}"}})", i, i % 50);
  e.element_time_start = 1700000000 + i;
  return e;
}

std::vector<Element> users(int n, const std::string& prefix = "u") {
  std::vector<Element> out;
  out.reserve(n);
  for (int i = 0; i < n; ++i) out.push_back(user(i, prefix));
  return out;
}

// The exposed e-mail attribute of users(n), which the raw side binds as its own column.
std::vector<std::string> user_emails(int n) {
  // Entry i must equal the address that user(i) writes, since the raw inserts pair batch[i] with
  // emails[i] and the raw search looks for that same text.
  std::vector<std::string> out;
  out.reserve(n);
  for (int i = 0; i < n; ++i) out.push_back(fmt::format("user{}@example.org", i));
  return out;
}

// --- the raw side: one connection, the same pragmas, prepared statements, direct binds ---

struct Raw {
  sqlite3* db = nullptr;
  // The open flags leave out SQLITE_OPEN_CREATE, so the database file must already exist; call
  // open_store first. NOMUTEX turns off SQLite's locking of the connection, which must then be
  // used by one thread at a time.
  explicit Raw(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      std::abort();
    }
    // The store keeps the same file open during the raw runs, so a lock met here is waited on for
    // up to five seconds before SQLite reports it as busy.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
  }
  ~Raw() { sqlite3_close_v2(db); }
  // The caller owns the statement and finalizes it before the Raw object goes. The PERSISTENT flag
  // tells SQLite that the statement will be kept and reused many times.
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) std::abort();
    return s;
  }
  void exec(const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  }
};

// The numbered parameters must keep the order in which raw_insert binds them, with the exposed
// e-mail last as ?15. OR REPLACE lets the batch benchmark write the same ids again in later rounds
// instead of failing on the existing rows.
constexpr const char* kRawInsert =
    "INSERT OR REPLACE INTO \"elements_user\" (\"element_id\", \"element_type\", \"element_address\", "
    "\"element_topic\", \"element_data_blob\", \"element_key\", \"element_owner_id\", \"element_origin\", "
    "\"element_revision\", \"element_meta_data\", \"element_crdt_data\", \"element_crdt_sync_time\", "
    "\"element_time_start\", \"element_time_end\", \"attr_email\") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
    "?11, ?12, ?13, ?14, ?15)";

// An absent value becomes NULL, while an empty string stays an empty text. SQLITE_STATIC means
// that SQLite keeps the pointer without copying, so the string must outlive the step that reads
// it.
void bind_text(sqlite3_stmt* s, int i, const std::optional<std::string>& v) {
  if (v) {
    sqlite3_bind_text(s, i, v->data(), static_cast<int>(v->size()), SQLITE_STATIC);
  } else {
    sqlite3_bind_null(s, i);
  }
}

// The element must have its data blob and start time set, as both are dereferenced directly. All
// fifteen parameters are bound anew on each call, so nothing carries over from the previous row.
void raw_insert(sqlite3_stmt* s, const Element& e, const std::string& email) {
  sqlite3_bind_text(s, 1, e.element_id.data(), static_cast<int>(e.element_id.size()), SQLITE_STATIC);
  sqlite3_bind_text(s, 2, e.element_type.data(), static_cast<int>(e.element_type.size()), SQLITE_STATIC);
  bind_text(s, 3, e.element_address);
  bind_text(s, 4, e.element_topic);
  sqlite3_bind_blob(s, 5, e.element_data_blob->data(), static_cast<int>(e.element_data_blob->size()), SQLITE_STATIC);
  bind_text(s, 6, e.element_key);
  bind_text(s, 7, e.element_owner_id);
  bind_text(s, 8, e.element_origin);
  bind_text(s, 9, e.element_revision);
  bind_text(s, 10, e.element_meta_data);
  sqlite3_bind_null(s, 11);
  sqlite3_bind_null(s, 12);
  sqlite3_bind_int64(s, 13, *e.element_time_start);
  sqlite3_bind_null(s, 14);
  sqlite3_bind_text(s, 15, email.data(), static_cast<int>(email.size()), SQLITE_STATIC);
  // Outside an explicit transaction this step also commits the row; between BEGIN and COMMIT it
  // only adds to the open transaction.
  if (sqlite3_step(s) != SQLITE_DONE) std::abort();
  // SQLite refuses new bindings on a statement that has been stepped and not reset, so the next
  // row depends on this.
  sqlite3_reset(s);
}

// NULL gives nullopt and a zero-length text gives an empty string. The bytes are copied because
// SQLite's pointer is good only until the next step, reset or conversion of the column.
std::optional<std::string> column_text(sqlite3_stmt* s, int i) {
  if (sqlite3_column_type(s, i) == SQLITE_NULL) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i)), sqlite3_column_bytes(s, i));
}

// Reads columns by position, so the statement must select them in the order of kSelectAll. The id
// and type must not be NULL, and no matching row gives an empty vector. Whole elements are built
// so that the raw side also pays for copying every field.
std::vector<Element> raw_rows(sqlite3_stmt* s) {
  std::vector<Element> out;
  while (sqlite3_step(s) == SQLITE_ROW) {
    Element e;
    e.element_id = *column_text(s, 0);
    e.element_type = *column_text(s, 1);
    e.element_address = column_text(s, 2);
    e.element_topic = column_text(s, 3);
    if (sqlite3_column_type(s, 4) != SQLITE_NULL) {
      const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, 4));
      e.element_data_blob = Bytes(p, p + sqlite3_column_bytes(s, 4));
    }
    e.element_key = column_text(s, 5);
    e.element_owner_id = column_text(s, 6);
    e.element_origin = column_text(s, 7);
    e.element_revision = column_text(s, 8);
    e.element_meta_data = column_text(s, 9);
    if (sqlite3_column_type(s, 10) != SQLITE_NULL) {
      const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, 10));
      e.element_crdt_data = Bytes(p, p + sqlite3_column_bytes(s, 10));
    }
    // The three time columns share one path: the nested conditional picks the member to assign, so
    // column 11 fills the sync time, 12 the start and 13 the end. NULL leaves the member empty.
    for (int c : {11, 12, 13}) {
      std::optional<std::int64_t> v;
      if (sqlite3_column_type(s, c) != SQLITE_NULL) v = sqlite3_column_int64(s, c);
      (c == 11 ? e.element_crdt_sync_time : c == 12 ? e.element_time_start : e.element_time_end) = v;
    }
    out.push_back(std::move(e));
  }
  // Ends the read and readies the statement, so the caller can bind and run it again.
  sqlite3_reset(s);
  return out;
}

// raw_rows depends on this order, from element_id at 0 to element_time_end at 13. There is no
// WHERE clause, so callers append their own condition or read the whole table.
constexpr const char* kSelectAll =
    "SELECT element_id, element_type, element_address, element_topic, element_data_blob, element_key, "
    "element_owner_id, element_origin, element_revision, element_meta_data, element_crdt_data, "
    "element_crdt_sync_time, element_time_start, element_time_end FROM \"elements_user\"";

// --- batch save ---

void BM_BatchSave10k(benchmark::State& state) {
  Folder folder("batch");
  auto store = open_store(folder.path);
  const auto batch = users(kCount);
  for (auto _ : state) {
    // The same ids are saved in every round: the first round meets an empty table, later ones meet
    // rows that already exist.
    if (!store->save_elements_batch(batch)) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_BatchSave10k)->Unit(benchmark::kMillisecond);

void BM_RawBatchSave10k(benchmark::State& state) {
  Folder folder("rawbatch");
  auto store = open_store(folder.path);
  Raw raw(store->database_path());
  const auto batch = users(kCount);
  // Formatted before the loop, so that the raw time covers only binding and writing.
  const auto emails = user_emails(kCount);
  sqlite3_stmt* insert = raw.prepare(kRawInsert);
  for (auto _ : state) {
    // IMMEDIATE takes the write lock at the start rather than at the first insert, and the single
    // COMMIT covers all 10,000 rows.
    raw.exec("BEGIN IMMEDIATE");
    for (int i = 0; i < kCount; ++i) raw_insert(insert, batch[i], emails[i]);
    raw.exec("COMMIT");
  }
  sqlite3_finalize(insert);
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_RawBatchSave10k)->Unit(benchmark::kMillisecond);

// --- single inserts (each its own transaction) ---

void BM_SingleInserts10k(benchmark::State& state) {
  Folder folder("single");
  auto store = open_store(folder.path);
  int round = 0;
  for (auto _ : state) {
    // Building the elements is kept out of the time. The round number in the prefix (s0, s1 and so
    // on) makes the ids new in each round, so these stay true inserts while the table grows by
    // 10,000 rows a round.
    state.PauseTiming();
    const auto batch = users(kCount, fmt::format("s{}", round++));
    state.ResumeTiming();
    for (const auto& e : batch) {
      if (!store->insert_element(e)) std::abort();
    }
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_SingleInserts10k)->Unit(benchmark::kMillisecond);

void BM_RawSingleInserts10k(benchmark::State& state) {
  Folder folder("rawsingle");
  auto store = open_store(folder.path);
  Raw raw(store->database_path());
  sqlite3_stmt* insert = raw.prepare(kRawInsert);
  // One list serves all rounds, because the prefix that changes between them does not touch the
  // addresses.
  const auto emails = user_emails(kCount);
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto batch = users(kCount, fmt::format("s{}", round++));
    state.ResumeTiming();
    // With no BEGIN around the loop, each row is committed on its own, as the comparison with
    // single inserts needs.
    for (int i = 0; i < kCount; ++i) raw_insert(insert, batch[i], emails[i]);
  }
  sqlite3_finalize(insert);
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_RawSingleInserts10k)->Unit(benchmark::kMillisecond);

// --- read by id ---

// By the cache's size (the argument): the ids are asked for in a scrambled order, so each read
// finds its entry wherever it lies, as a command's read would.
void BM_CachedGetById(benchmark::State& state) {
  Folder folder(fmt::format("get{}", state.range(0)));
  auto store = open_store(folder.path);
  const int count = static_cast<int>(state.range(0));
  const auto batch = users(count);
  if (!store->save_elements_batch(batch)) std::abort();
  std::vector<std::string> ids;
  ids.reserve(count);
  // 7919 is prime and the sizes used have only the factors 2 and 5, so the step visits each index
  // exactly once before it repeats. With a count of 1,000 the order starts 0, 919, 838. A size
  // divisible by 7919 would ask for one id over and over.
  for (int i = 0; i < count; ++i) ids.push_back(batch[(static_cast<long long>(i) * 7919) % count].element_id);
  int i = 0;
  for (auto _ : state) {
    auto found = store->get_element(ids[i], "User");
    if (++i == count) i = 0;
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_CachedGetById)->Arg(1'000)->Arg(kCount)->Arg(100'000);

// The same rows and the same scrambled order as BM_CachedGetById, for each of its sizes.
void BM_RawGetById(benchmark::State& state) {
  Folder folder(fmt::format("rawget{}", state.range(0)));
  auto store = open_store(folder.path);
  const int count = static_cast<int>(state.range(0));
  const auto batch = users(count);
  // The rows go in through the store, so both benchmarks read tables that were filled the same
  // way.
  if (!store->save_elements_batch(batch)) std::abort();
  std::vector<std::string> ids;
  ids.reserve(count);
  for (int i = 0; i < count; ++i) ids.push_back(batch[(static_cast<long long>(i) * 7919) % count].element_id);
  Raw raw(store->database_path());
  const std::string sql = std::string(kSelectAll) + " WHERE element_id = ?1 AND element_type = ?2";
  sqlite3_stmt* select = raw.prepare(sql.c_str());
  int i = 0;
  for (auto _ : state) {
    // A reference into ids, which outlives the loop, so the static binding below stays valid
    // without a copy.
    const std::string& wanted = ids[i];
    if (++i == count) i = 0;
    sqlite3_bind_text(select, 1, wanted.data(), static_cast<int>(wanted.size()), SQLITE_STATIC);
    sqlite3_bind_text(select, 2, "User", 4, SQLITE_STATIC);
    auto rows = raw_rows(select);
    benchmark::DoNotOptimize(rows);
  }
  sqlite3_finalize(select);
}
BENCHMARK(BM_RawGetById)->Arg(1'000)->Arg(kCount)->Arg(100'000);

// --- listing by type ---

void BM_ListByType10k(benchmark::State& state) {
  Folder folder("list");
  auto store = open_store(folder.path);
  if (!store->save_elements_batch(users(kCount))) std::abort();
  for (auto _ : state) {
    auto listed = store->list_elements_by_type("User");
    // A short or failed listing aborts, so that a time for incomplete work is never reported.
    if (!listed || listed->size() != kCount) std::abort();
    benchmark::DoNotOptimize(listed);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ListByType10k)->Unit(benchmark::kMillisecond);

void BM_RawListByType10k(benchmark::State& state) {
  Folder folder("rawlist");
  auto store = open_store(folder.path);
  if (!store->save_elements_batch(users(kCount))) std::abort();
  Raw raw(store->database_path());
  // No type condition is needed: this folder's elements_user table holds just the User rows saved
  // above.
  sqlite3_stmt* select = raw.prepare(kSelectAll);
  for (auto _ : state) {
    auto rows = raw_rows(select);
    if (rows.size() != kCount) std::abort();
    benchmark::DoNotOptimize(rows);
  }
  sqlite3_finalize(select);
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_RawListByType10k)->Unit(benchmark::kMillisecond);

// --- search by a meta-data key ---

void BM_MetaSearchExposedColumn(benchmark::State& state) {
  Folder folder("meta");
  auto store = open_store(folder.path);
  if (!store->save_elements_batch(users(kCount))) std::abort();
  int i = 0;
  for (auto _ : state) {
    // The addresses are taken in turn and wrap after the last one; each belongs to one element,
    // hence the single expected hit. Formatting the address is timed here and in the raw twin
    // alike.
    auto found = store->find_elements_by_meta("User", "$.email", fmt::format("user{}@example.org", i++ % kCount));
    if (!found || found->size() != 1) std::abort();
  }
}
BENCHMARK(BM_MetaSearchExposedColumn);

void BM_RawMetaSearchExposedColumn(benchmark::State& state) {
  Folder folder("rawmeta");
  auto store = open_store(folder.path);
  if (!store->save_elements_batch(users(kCount))) std::abort();
  Raw raw(store->database_path());
  const std::string sql = std::string(kSelectAll) + " WHERE \"attr_email\" = ?1";
  sqlite3_stmt* select = raw.prepare(sql.c_str());
  int i = 0;
  for (auto _ : state) {
    // The string lives until the end of the round, past the reset in raw_rows, as its static
    // binding requires.
    const std::string email = fmt::format("user{}@example.org", i++ % kCount);
    sqlite3_bind_text(select, 1, email.data(), static_cast<int>(email.size()), SQLITE_STATIC);
    auto rows = raw_rows(select);
    if (rows.size() != 1) std::abort();
  }
  sqlite3_finalize(select);
}
BENCHMARK(BM_RawMetaSearchExposedColumn);

void BM_MetaSearchJsonExtract(benchmark::State& state) {
  Folder folder("json");
  auto store = open_store(folder.path);
  if (!store->save_elements_batch(users(kCount))) std::abort();
  int i = 0;
  for (auto _ : state) {
    // Ranks run from r0 to r49 and each is held by 200 of the 10,000 elements: r7 matches elements
    // 7, 57, 107 and so on up to 9957.
    auto found = store->find_elements_by_meta("User", "$.rank", fmt::format("r{}", i++ % 50));
    if (!found || found->size() != kCount / 50) std::abort();
  }
}
BENCHMARK(BM_MetaSearchJsonExtract)->Unit(benchmark::kMillisecond);

void BM_RawMetaSearchJsonExtract(benchmark::State& state) {
  Folder folder("rawjson");
  auto store = open_store(folder.path);
  if (!store->save_elements_batch(users(kCount))) std::abort();
  Raw raw(store->database_path());
  // json_extract raises an error on malformed text, which is why the condition also asks for
  // json_valid. The path is a bound parameter, like the value.
  const std::string sql = std::string(kSelectAll) +
                          " WHERE element_meta_data IS NOT NULL AND json_valid(element_meta_data) AND "
                          "json_extract(element_meta_data, ?1) = ?2";
  sqlite3_stmt* select = raw.prepare(sql.c_str());
  int i = 0;
  for (auto _ : state) {
    const std::string rank = fmt::format("r{}", i++ % 50);
    sqlite3_bind_text(select, 1, "$.rank", 6, SQLITE_STATIC);
    sqlite3_bind_text(select, 2, rank.data(), static_cast<int>(rank.size()), SQLITE_STATIC);
    auto rows = raw_rows(select);
    if (rows.size() != kCount / 50) std::abort();
  }
  sqlite3_finalize(select);
}
BENCHMARK(BM_RawMetaSearchJsonExtract)->Unit(benchmark::kMillisecond);

// Prints the usual table, then store / raw for every pair: the fastest repetition of each and the
// median one, when run with --benchmark_repetitions.
class RatioReporter : public bench_common::RunTimesReporter {
 public:
  // The pairs can be matched only after all runs have reported, so the ratios are printed here,
  // below the usual output.
  void Finalize() override {
    ConsoleReporter::Finalize();
    print_ratio_head("store benchmark", "store", "raw");
    for (const auto& [name, seconds] : times()) {
      if (name.rfind("BM_Raw", 0) == 0) continue;
      // The twin's name is the store's with Raw put after the BM_ prefix: BM_BatchSave10k pairs
      // with BM_RawBatchSave10k. A new pair must follow this naming to appear in the table.
      std::string raw_name = "BM_Raw" + name.substr(3);
      // This pair breaks the naming rule, as the raw twin has no Cached in its name. Cutting the
      // 16 characters of BM_CachedGetById keeps the size suffix, so BM_CachedGetById/1000 finds
      // BM_RawGetById/1000.
      if (name.rfind("BM_CachedGetById", 0) == 0) raw_name = "BM_RawGetById" + name.substr(16);
      auto raw = times().find(raw_name);
      // A benchmark whose twin did not run, for example because a filter left it out, gets no row.
      if (raw == times().end()) continue;
      print_ratio_row(name, seconds, raw->second);
    }
  }
};

}  // namespace

int main(int argc, char** argv) { return bench_common::run_benchmarks_with<RatioReporter>(argc, argv); }
