// Fuzzes the first-guess reader against the straightforward reference: the field's extent by
// the plain grammar, and the whole field kept as text and handed to the C library's conversion
// in one piece.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "bits.h"
#include "first_guess.h"
#include "whole_field.h"

namespace {
bool same(const std::optional<double>& a, const std::optional<double>& b) {
  return a.has_value() == b.has_value() && (!a || bits(*a) == bits(*b));
}

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "mismatch: %s\n", what);
    __builtin_trap();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t i = 0;
  while (i < size && is_c_space(data[i])) ++i;
  const bool no_field = i == size;

  // The field by the plain grammar, and by the reader's own calls on what the input shows, in
  // two pieces cut where the first byte says (the looks of a slow input): the same extent.
  const std::string rest(reinterpret_cast<const char*>(data) + i, size - i);
  const std::size_t length = whole_field_length(rest);
  const std::string whole = rest.substr(0, length);
  number_field field;
  const std::size_t cut = size > 0 ? data[0] % (rest.size() + 1) : 0;
  std::size_t taken = field.take_leading(std::string_view(rest).substr(0, cut));
  if (taken == cut) taken += field.take_leading(std::string_view(rest).substr(cut));
  check(taken == length, "field's extent against the grammar");
  i += length;
  const std::optional<double> reference = no_field ? std::nullopt : convert_whole_field(whole);
  check(same(field.value(), reference), "bounded field against whole field");

  // The same bytes through the reader on a file: same value, and the byte after the field
  // still there to read.
  std::FILE* in = std::tmpfile();
  if (in == nullptr) return 0;
  const int fd = fileno(in);
  if (write(fd, data, size) != static_cast<ssize_t>(size) || lseek(fd, 0, SEEK_SET) != 0) {
    std::fclose(in);
    return 0;
  }
  std::optional<double> read;
  {
    console_input input(fd);
    read = read_first_guess(input);
  }
  unsigned char next = 0;
  const bool more = ::read(fd, &next, 1) == 1;
  std::fclose(in);
  check(same(read, reference), "reader against whole field");
  check(i < size ? more && next == data[i] : !more, "first byte after the field left unread");
  return 0;
}
