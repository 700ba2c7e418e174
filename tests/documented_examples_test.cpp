// Every example run shown in the README and in the manual page, replayed against the built
// program: a line "$ echo INPUT | .../stephensen" and, on the next line, the exact output.
// A change of behaviour then breaks the build, not the documentation.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "documented_files.h"
#include "program_runner.h"

namespace {

struct example {
  int line;
  std::string input, output;
};

// The man page's escapes for the characters its examples use.
std::string unescape_roff(std::string text) {
  const std::pair<const char*, const char*> escapes[] = {
      {"\\-", "-"}, {"\\(aq", "'"}, {"\\&", ""}, {"\\e", "\\"}};
  for (const auto& [from, to] : escapes) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
      text.replace(at, std::string(from).size(), to);
      at += std::string(to).size();
    }
  }
  return text;
}

std::vector<example> examples_in(const char* path, bool roff) {
  std::ifstream file(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);)
    lines.push_back(roff ? unescape_roff(line) : line);
  const std::regex command(R"(^\$ echo (.*) \| (\S*/)?stephensen$)");
  std::vector<example> found;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    std::smatch m;
    if (std::regex_match(lines[i], m, command))
      found.push_back({static_cast<int>(i + 1), m[1].str() + "\n", lines[i + 1]});
  }
  return found;
}

// The runtime library writes every NaN as "nan" on Windows; the documents show glibc's text.
std::string as_this_platform_writes_it(std::string text) {
#if defined(_WIN32)
  for (std::size_t at = text.find("-nan"); at != std::string::npos; at = text.find("-nan", at))
    text.erase(at, 1);
#endif
  return text;
}

struct document {
  const char* name;
  const char* path;
  bool roff;
  std::size_t at_least;
};

void PrintTo(const document& d, std::ostream* os) { *os << d.name; }

class DocumentedExamples : public ::testing::TestWithParam<document> {};

TEST_P(DocumentedExamples, GiveExactlyTheOutputShown) {
  const document& d = GetParam();
  const std::vector<example> examples = examples_in(d.path, d.roff);
  // Finding none would pass vacuously: a document lost its examples, or the format changed.
  ASSERT_GE(examples.size(), d.at_least) << d.path;
  for (const example& e : examples) {
    EXPECT_EQ(run_with_input(e.input).out, as_this_platform_writes_it(e.output))
        << d.path << ":" << e.line << ", input " << e.input;
  }
}

// The README and the manual page, then every Markdown file in doc/ (documented_files.h,
// written when the build is configured).
std::vector<document> documents() {
  std::vector<document> all{{"readme", README_FILE, false, 1},
                            {"manual_page", MANUAL_PAGE_FILE, true, 4}};
  for (const auto& [name, path] : doc_markdown_files) all.push_back({name, path, false, 0});
  return all;
}

INSTANTIATE_TEST_SUITE_P(Documents, DocumentedExamples, ::testing::ValuesIn(documents()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
