// The cost of building the type registry from the built-in definition texts, and of the lookups
// and envelope writes that every store operation runs on it.
#include <benchmark/benchmark.h>

#include "element/attribute_envelope.hpp"
#include "element/element_type_registry.hpp"
#include "yaml/yaml_parse.hpp"

namespace {

using namespace fellgrove;

void BM_ParseBuiltinDefinitionTexts(benchmark::State& state) {
  std::size_t bytes = 0;
  for (const auto& f : builtin_dimension_files()) bytes += f.text.size();
  for (auto _ : state) {
    for (const auto& f : builtin_dimension_files()) benchmark::DoNotOptimize(yaml::parse_yaml(f.text));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
}
BENCHMARK(BM_ParseBuiltinDefinitionTexts)->Unit(benchmark::kMillisecond);

void BM_BuildSchemasFromFreshTexts(benchmark::State& state) {
  // Texts that differ from the built-in ones by one trailing blank are parsed afresh.
  std::vector<YamlSchemaText> texts;
  for (const auto& f : builtin_dimension_files()) texts.push_back({std::string(f.name), std::string(f.text) + " "});
  for (auto _ : state) benchmark::DoNotOptimize(TypeRegistry::build_schemas(texts));
}
BENCHMARK(BM_BuildSchemasFromFreshTexts)->Unit(benchmark::kMillisecond);

void BM_AttributeNameLookup(benchmark::State& state) {
  (void)type_attribute_names("User");
  for (auto _ : state) benchmark::DoNotOptimize(attribute_name_at("CommunicationQuestion", 18));
}
BENCHMARK(BM_AttributeNameLookup);

void BM_WrapAttributes(benchmark::State& state) {
  const nlohmann::json attrs = {{"SettingName", "Theme"}, {"SettingValue", "dark"}};
  (void)wrap_attributes("SystemSetting", attrs);
  for (auto _ : state) benchmark::DoNotOptimize(wrap_attributes("SystemSetting", attrs));
}
BENCHMARK(BM_WrapAttributes);

}  // namespace
BENCHMARK_MAIN();
