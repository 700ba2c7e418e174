// Every example run shown in the README and in the manual page (and, on Windows, in the
// manual as the zip carries it, in HTML, as Command Prompt runs it), replayed against the
// built program: a line "$ echo INPUT | .../stephensen" (in the HTML "C:\> echo INPUT |
// stephensen") and, on the next line, the exact output. A change of behaviour then breaks the
// build, not the documentation.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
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

enum class format { markdown, roff, html };

// The HTML that mandoc writes: an example block opens with <pre> on its first line, and the
// few characters HTML reserves come as entities.
std::string unescape_html(std::string text) {
  if (text.rfind("<pre>", 0) == 0) text.erase(0, 5);
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
      text.replace(at, std::string(from).size(), to);
      at += std::string(to).size();
    }
  }
  return text;
}

std::vector<example> examples_in(const char* path, format f) {
  std::ifstream file(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) {
    lines.push_back(f == format::roff   ? unescape_roff(line)
                    : f == format::html ? unescape_html(line)
                                        : line);
  }
  // POSIX shell; the HTML manual, for Windows readers, shows Command Prompt, whose echo keeps
  // the blank before the pipe and ends its line with CR LF.
  const std::regex command(f == format::html ? R"(^C:\\> echo (.*) \| stephensen$)"
                                             : R"(^\$ echo (.*) \| (\S*/)?stephensen$)");
  const std::string echo_end = f == format::html ? " \r\n" : "\n";
  std::vector<example> found;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    std::smatch m;
    if (std::regex_match(lines[i], m, command))
      found.push_back({static_cast<int>(i + 1), m[1].str() + echo_end, lines[i + 1]});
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
  format written_in;
  std::size_t at_least;
};

void PrintTo(const document& d, std::ostream* os) { *os << d.name; }

class DocumentedExamples : public ::testing::TestWithParam<document> {};

TEST_P(DocumentedExamples, GiveExactlyTheOutputShown) {
  const document& d = GetParam();
  const std::vector<example> examples = examples_in(d.path, d.written_in);
  // Finding none would pass vacuously: a document lost its examples, or the format changed.
  ASSERT_GE(examples.size(), d.at_least) << d.path;
  for (const example& e : examples) {
    // The HTML manual is for Windows readers, and shows Windows' text itself.
    const std::string shown =
        d.written_in == format::html ? e.output : as_this_platform_writes_it(e.output);
    EXPECT_EQ(run_with_input(e.input).out, shown)
        << d.path << ":" << e.line << ", input " << e.input;
  }
}

// The README and the manual page, then every Markdown file in doc/ (documented_files.h,
// written when the build is configured).
std::vector<document> documents() {
  std::vector<document> all{{"readme", README_FILE, format::markdown, 1},
                            {"manual_page", MANUAL_PAGE_FILE, format::roff, 4}};
#if defined(MANUAL_HTML_FILE)
  all.push_back({"manual_html", MANUAL_HTML_FILE, format::html, 4});
#endif
  for (const auto& [name, path] : doc_markdown_files) {
    all.push_back({name, path, format::markdown, 0});
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Documents, DocumentedExamples, ::testing::ValuesIn(documents()),
                         [](const auto& instance) { return std::string(instance.param.name); });

#if defined(MANUAL_HTML_FILE)
// The HTML manual's examples are Command Prompt's: it says so, and gives the forms that work
// in PowerShell, where "Open in Terminal" leads.
TEST(ManualHtml, NamesCommandPromptAndGivesThePowerShellForms) {
  std::ifstream file(MANUAL_HTML_FILE, std::ios::binary);
  std::string html{std::istreambuf_iterator<char>(file), {}};
  ASSERT_FALSE(html.empty()) << MANUAL_HTML_FILE;
  // mandoc breaks lines where it likes: compare with every run of white space as one blank.
  html = std::regex_replace(html, std::regex("\\s+"), " ");
  EXPECT_NE(html.find("These examples are for Command Prompt"), std::string::npos);
  EXPECT_NE(html.find("echo 1.5 | .\\stephensen"), std::string::npos);
  EXPECT_NE(html.find("cmd /c &quot;stephensen &lt; input.txt&quot;"), std::string::npos);
}
#endif

// The reference vectors hold the x87's own answer for every first guess a document shows a
// run of, so that each such run is checked on every tier and backend, not only here.
TEST(DocumentedFirstGuesses, EachHasAReferenceVector) {
  std::set<std::string> solved;  // the first guesses' bits, as the file writes them
  std::ifstream vectors(REFERENCE_VECTORS_FILE, std::ios::binary);
  ASSERT_TRUE(vectors) << "cannot open " << REFERENCE_VECTORS_FILE;
  for (std::string kind, bits, rest; vectors >> kind >> bits && std::getline(vectors, rest);) {
    if (kind == "solve") solved.insert(bits);
  }
  int numbers = 0;
  for (const document& d : documents()) {
    for (const example& e : examples_in(d.path, d.written_in)) {
      // The input without the blank and line end that echo adds.
      const std::string field = e.input.substr(0, e.input.find_last_not_of(" \r\n") + 1);
      char* end = nullptr;
      const double guess = std::strtod(field.c_str(), &end);
      if (field.empty() || *end != '\0') continue;  // no number: the read fails
      std::uint64_t bits = 0;
      std::memcpy(&bits, &guess, sizeof bits);
      char text[17];
      std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
      EXPECT_TRUE(solved.count(text)) << d.path << ":" << e.line << ": no vector for " << field;
      ++numbers;
    }
  }
  EXPECT_GE(numbers, 5);
}

}  // namespace
