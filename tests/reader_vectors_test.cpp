// The reader held to the reader vectors in the source tree, bit for bit, on every tier and
// under the floating-point state the program runs in (the x87, where there is one, at a
// 64-bit significand): the same field must give the same double everywhere.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "extended/configured_backend.h"
#include "first_guess.h"
#include "whole_field.h"

namespace {

// The field's value as the reader takes it from its input, through the calls the program makes:
// shown in pieces (the looks of a slow input), cut at its second character, at its middle and
// before its last, each piece taken whole, and then a blank, which ends it. Nothing where the
// read fails.
std::optional<double> read_field(const std::string& field) {
  number_field f;
  std::size_t at = 0;
  for (const std::size_t cut : {std::size_t{1}, field.size() / 2, field.size() - 1, field.size()}) {
    if (cut <= at || cut > field.size()) continue;
    const std::string_view piece(field.data() + at, cut - at);
    if (f.take_leading(piece) != piece.size()) {
      ADD_FAILURE() << "not a whole number field: " << field.substr(0, 80) << " (cut at " << at
                    << ")";
      return std::nullopt;
    }
    at = cut;
  }
  if (f.take_leading(" rest") != 0) ADD_FAILURE() << "a blank extends " << field.substr(0, 80);
  return f.value();
}

TEST(ReaderVectors, EveryFieldReadsAsOnX8664) {
  reset_floating_point();
  std::ifstream file(READER_VECTORS_FILE, std::ios::binary);
  ASSERT_TRUE(file) << "cannot open " << READER_VECTORS_FILE;
  int checked = 0, failures = 0, mismatches = 0;
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t blank = line.find(' ');
    ASSERT_NE(blank, std::string::npos) << "line " << number;
    const std::string field = line.substr(0, blank);
    const std::string want = line.substr(blank + 1);
    const std::string got = reader_vector_result(read_field(field));
    if (got != want && ++mismatches <= 10) {
      ADD_FAILURE() << "line " << number << ": " << field.substr(0, 80) << " reads as " << got
                    << ", not " << want;
    }
    ++checked;
    failures += want == "fail";
  }
  EXPECT_EQ(mismatches, 0) << "of " << checked << " fields";
  // A truncated or emptied file must not pass.
  EXPECT_GE(checked, 12000);
  EXPECT_GE(failures, 10);
}

}  // namespace
