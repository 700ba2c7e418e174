// The two ways a generator of a checked-in file runs:
//   GENERATOR FILE            writes FILE
//   GENERATOR --check FILE    exit status 1 unless FILE is exactly what it would write
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

// The whole file, or nothing when it cannot be read.
inline std::string read_file(const char* path) {
  std::string text;
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return text;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);
  return text;
}

// The first line where the two texts differ, for the message.
inline std::string first_difference(const std::string& want, const std::string& have) {
  std::size_t line = 1, start = 0;
  for (std::size_t i = 0; i < want.size() && i < have.size() && want[i] == have[i]; ++i) {
    if (want[i] == '\n') ++line, start = i + 1;
  }
  const std::size_t end = want.find('\n', start);
  return "line " + std::to_string(line) + ", expected: " + want.substr(start, end - start);
}

// main() of a generator: `generate` gives the file's text; `source` says where it comes from.
template <class Generate>
int write_or_check(int argc, char** argv, const char* name, const char* source, Generate generate) {
  const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
  if (!check && argc != 2) {
    std::fprintf(stderr, "usage: %s [--check] FILE\n", name);
    return 2;
  }
  const std::string text = generate();
  const char* path = argv[argc - 1];
  if (check) {
    const std::string file = read_file(path);
    if (file == text) return 0;
    std::fprintf(stderr, "%s is not what %s gives here: %s\n", path, source,
                 first_difference(text, file).c_str());
    return 1;
  }
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size() ||
      std::fclose(f) != 0) {
    std::perror(path);
    return 1;
  }
  return 0;
}
