// A helper run on the same Windows console as the program: `console_probe raw` turns the
// console's line input (and echo) off; `console_probe peek` writes, between brackets, the
// characters still waiting in the console's input, without taking them (Enter as '|');
// `console_probe line` reads what the next reader of the console gets, one read of a line as
// a program's ReadFile makes it, and writes it the same way (the rest of a line that the
// console handed out in part is there, not among the keys that peek lists).
#if !defined(WIN32_LEAN_AND_MEAN)
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (argc == 2 && std::strcmp(argv[1], "raw") == 0) {
    DWORD mode = 0;
    if (!GetConsoleMode(input, &mode)) return 1;
    return SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT))
               ? 0
               : 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "line") == 0) {
    static char line[1 << 16];
    DWORD got = 0;
    if (!ReadFile(input, line, sizeof line, &got, nullptr)) return 1;
    std::printf("[");
    for (DWORD i = 0; i < got; ++i) {
      if (line[i] != '\n') std::printf("%c", line[i] == '\r' ? '|' : line[i]);
    }
    std::printf("]");
    return 0;
  }
  if (argc != 2 || std::strcmp(argv[1], "peek") != 0) return 2;
  INPUT_RECORD records[512];
  DWORD count = 0;
  if (!PeekConsoleInputW(input, records, 512, &count)) {
    std::printf("[no console: error %lu]", GetLastError());
    return 1;
  }
  std::printf("[");
  for (DWORD i = 0; i < count; ++i) {
    const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
    if (records[i].EventType != KEY_EVENT || !key.bKeyDown || key.uChar.UnicodeChar == 0) continue;
    const wchar_t c = key.uChar.UnicodeChar;
    std::printf("%c", c == L'\r' ? '|' : static_cast<char>(c));
  }
  std::printf("]");
  return 0;
}
