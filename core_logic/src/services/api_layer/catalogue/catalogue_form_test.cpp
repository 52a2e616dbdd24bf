// The written form of the built-in endpoint definition files: what the record reader does not
// see but the catalogue promises (file names after their endpoint, plain YAML without tags,
// anchors or document markers, every default quoted, keys left to their defaults only where the
// catalogue says so).
#include <algorithm>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "support/embedded_file.hpp"
#include "yaml/yaml_parse.hpp"

namespace fellgrove {
namespace embedded {
std::span<const EmbeddedFile> embedded_api_endpoint_files();
}

namespace {

using yaml::NodeKind;
using yaml::ScalarStyle;
using yaml::YamlNode;

// The first node below `node` (itself included) that carries a tag, an anchor or an alias.
const YamlNode* first_decorated(const YamlNode& node) {
  if (!node.tag.empty() || !node.anchor.empty() || node.kind == NodeKind::Alias) return &node;
  for (const YamlNode& item : node.items) {
    if (const YamlNode* found = first_decorated(item)) return found;
  }
  for (const auto& entry : node.entries) {
    if (const YamlNode* found = first_decorated(entry.key)) return found;
    if (const YamlNode* found = first_decorated(entry.value)) return found;
  }
  return nullptr;
}

bool has_document_marker(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.starts_with("---") || line.starts_with("...") || line.starts_with("%")) return true;
    start = end + 1;
  }
  return false;
}

std::string text_of(const YamlNode& mapping, std::string_view key) {
  const YamlNode* node = mapping.find(key);
  return node && node->is_scalar() ? node->text : std::string();
}

TEST(EndpointCatalogueFiles, SeventyEightFilesInAscendingNameOrder) {
  const auto files = embedded::embedded_api_endpoint_files();
  ASSERT_EQ(files.size(), 78u);
  EXPECT_TRUE(std::ranges::is_sorted(files, {}, &EmbeddedFile::path));
  EXPECT_EQ(std::ranges::adjacent_find(files, {}, &EmbeddedFile::path), files.end());
}

TEST(EndpointCatalogueFiles, EachFileIsNamedAfterTheEndpointItHolds) {
  for (const EmbeddedFile& file : embedded::embedded_api_endpoint_files()) {
    auto doc = yaml::parse_yaml(file.bytes);
    ASSERT_TRUE(doc.has_value()) << file.path << ": " << doc.error().text();
    const YamlNode& root = doc->root();
    ASSERT_TRUE(root.is_mapping()) << file.path;
    EXPECT_EQ(file.path, text_of(root, "provider") + "-" + text_of(root, "name") + ".api");
  }
}

// The keys that a text leaves out and so reads by their defaults: file names by omitted key.
TEST(EndpointCatalogueFiles, OnlyTheImageSearchOmitsItsResponseModeAndOnlyThePricingCatalogueItsInputs) {
  std::map<std::string, std::set<std::string_view>> omitted;
  for (const EmbeddedFile& file : embedded::embedded_api_endpoint_files()) {
    auto doc = yaml::parse_yaml(file.bytes);
    ASSERT_TRUE(doc.has_value()) << file.path << ": " << doc.error().text();
    for (std::string_view key : {"inputs", "response_mode", "response_mapping"}) {
      if (doc->root().find(key) == nullptr) omitted[std::string(key)].insert(file.path);
    }
  }
  EXPECT_EQ(omitted["inputs"], (std::set<std::string_view>{"quorvane-openai-model-pricing.api"}));
  EXPECT_EQ(omitted["response_mode"], (std::set<std::string_view>{"pixabay-search-images.api"}));
  EXPECT_EQ(omitted["response_mapping"].size(), 77u);
}

TEST(EndpointCatalogueFiles, TextsArePlainYamlWithQuotedDefaults) {
  for (const EmbeddedFile& file : embedded::embedded_api_endpoint_files()) {
    SCOPED_TRACE(std::string(file.path));
    EXPECT_FALSE(has_document_marker(file.bytes));
    EXPECT_EQ(file.bytes.find('\r'), std::string_view::npos);
    auto doc = yaml::parse_yaml(file.bytes);
    ASSERT_TRUE(doc.has_value()) << doc.error().text();
    const YamlNode& root = doc->root();
    const YamlNode* decorated = first_decorated(root);
    EXPECT_EQ(decorated, nullptr) << "tag, anchor or alias at line " << decorated->start.line;

    if (const YamlNode* inputs = root.find("inputs")) {
      for (const YamlNode& input : inputs->items) {
        const YamlNode* fallback = input.find("default");
        if (fallback == nullptr) continue;
        EXPECT_EQ(fallback->style, ScalarStyle::DoubleQuoted) << text_of(input, "name");
      }
    }
  }
}

}  // namespace
}  // namespace fellgrove
