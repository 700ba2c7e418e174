// Runs of bytes of one kind at the start of a text (white space, digits, zero digits), measured
// eight bytes to a word while a whole word is of that kind and byte by byte after it, so that
// a long run of blanks or digits is scanned at about the speed of reading it. Plain C++, the
// same on every target and byte order: only whether a whole word is of the kind is asked, never
// which of its bytes ends the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace byte_runs {

inline constexpr std::uint64_t ones = 0x0101010101010101;   // 0x01 in every byte
inline constexpr std::uint64_t highs = 0x8080808080808080;  // each byte's high bit

inline std::uint64_t word_at(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);  // any alignment
  return word;
}

// For a word whose bytes are all below 0x80: each byte's high bit set where that byte is at
// least `n` (at most 0x80). No borrow crosses a byte: each is 0x80 or more before `n` is taken
// from it.
constexpr std::uint64_t at_least(std::uint64_t ascii, std::uint64_t n) {
  return ((ascii | highs) - ones * n) & highs;
}

// The white space of the "C" locale: blank, and tab to carriage return (\t \n \v \f \r).
constexpr bool is_c_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool is_zero_digit(unsigned char c) { return c == '0'; }

constexpr bool all_c_spaces(std::uint64_t word) {
  if (word == ones * ' ') return true;    // eight blanks, the usual padding: one compare
  if ((word & highs) != 0) return false;  // a byte of 0x80 or above is not white space
  const std::uint64_t tab_to_cr = at_least(word, '\t') & ~at_least(word, '\r' + 1);
  const std::uint64_t blank = ~at_least(word ^ (ones * ' '), 1) & highs;  // the byte is ' '
  return (tab_to_cr | blank) == highs;
}

constexpr bool all_digits(std::uint64_t word) {
  return (word & highs) == 0 && (at_least(word, '0') & ~at_least(word, '9' + 1)) == highs;
}

constexpr bool all_zero_digits(std::uint64_t word) { return word == ones * '0'; }

// How many bytes of `text`, from the start, are of the kind: whole words first, then bytes.
template <class WordFits, class ByteFits>
std::size_t leading(std::string_view text, WordFits word_fits, ByteFits byte_fits) {
  std::size_t i = 0;
  while (text.size() - i >= sizeof(std::uint64_t) && word_fits(word_at(text.data() + i))) {
    i += sizeof(std::uint64_t);
  }
  while (i < text.size() && byte_fits(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

inline std::size_t leading_c_spaces(std::string_view text) {
  return leading(text, all_c_spaces, is_c_space);
}
inline std::size_t leading_digits(std::string_view text) {
  return leading(text, all_digits, is_digit);
}
inline std::size_t leading_zero_digits(std::string_view text) {
  return leading(text, all_zero_digits, is_zero_digit);
}

}  // namespace byte_runs
