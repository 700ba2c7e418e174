// A canonical terminal's line as its line discipline makes it, for keys that reach the program
// unedited. Keys typed while a shell's line editor held the terminal raw wait in its queue as
// they were typed; once line input is back, Linux hands them out as they are, erase keys and
// Ctrl-D among them. Each key then does here what it does in line mode, as the terminal's mode
// names the keys at the time it is read. Keys the terminal edited itself arrive edited already,
// and pass through unchanged: their line holds no editing key, but one typed after VLNEXT, which
// the program cannot tell from one that came unedited, and so edits as well.
#pragma once

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <string>

namespace console_system {

class terminal_line {
 public:
  // A line is held no longer than a Linux terminal's own (N_TTY_BUF_SIZE): a full line is handed
  // over, as a Ctrl-D in mid-line would hand it over, so that memory stays bounded.
  static constexpr std::size_t longest = 4096;

  // What a key did to the line.
  enum class effect {
    edited,  // the line is not ready yet
    ready,   // ended, or handed over: its text is ready to hand out
    end,     // VEOF on an empty line: the input ends, and nothing after it is read
  };

  // The key `c`, read with the terminal in `mode` (canonical): as line mode would take it.
  effect add(const termios& mode, char c) {
    const bool extended = (mode.c_lflag & IEXTEN) != 0;
    if (literal_next_) {
      literal_next_ = false;  // taken as it is, whatever key it is
      return keep(c);
    }
    if (extended && is_key(mode, VLNEXT, c)) {
      literal_next_ = true;
      return effect::edited;
    }
    // A CR the terminal ignores is no key at all.
    if (c == '\r' && (mode.c_iflag & IGNCR) != 0) return effect::edited;
    if (is_line_end(mode, c)) {
      text_ += c;
      line_ended_ = true;
      return hand_over();
    }
    // Ctrl-D hands over what the line holds; on an empty line that is nothing: the end.
    if (is_key(mode, VEOF, c)) return unhanded() == 0 ? effect::end : hand_over();
    if (is_key(mode, VERASE, c)) {
      erase_character(mode);
    } else if (is_key(mode, VKILL, c)) {
      text_.resize(ready_);  // the line, back to what was handed over
    } else if (extended && is_key(mode, VWERASE, c)) {
      erase_word();
    } else {
      return keep(c);
    }
    return effect::edited;
  }

  // A key read without line input: nothing edits it, and it is there to hand out at once.
  effect add_raw(char c) {
    literal_next_ = false;
    text_ += c;
    line_ended_ = false;
    return hand_over();
  }

  // Up to `size` of the bytes ready, handed out once each; 0 where none is ready.
  std::size_t hand_out(char* into, std::size_t size) {
    const std::size_t count = std::min(size, ready_ - handed_out_);
    std::memcpy(into, text_.data() + handed_out_, count);
    handed_out_ += count;
    if (handed_out_ == ready_) {
      text_.erase(0, ready_);  // what is handed out is no longer the line's
      handed_out_ = ready_ = 0;
    }
    return count;
  }

  // Whatever the line holds is handed out as it is: the input has ended after it.
  void hand_over_at_the_end() { ready_ = text_.size(); }

  bool has_ready() const { return ready_ > handed_out_; }
  // The last key that went into the line ended it (or none has come yet): the line that holds
  // the number has gone whole.
  bool at_line_end() const { return line_ended_ && unhanded() == 0; }

 private:
  // Whether `c` is the key that `mode` sets for `which`: a key set to _POSIX_VDISABLE is none.
  static bool is_key(const termios& mode, int which, char c) {
    const cc_t key = mode.c_cc[which];
    return key != static_cast<cc_t>(_POSIX_VDISABLE) && static_cast<char>(key) == c;
  }

  // A line feed, an additional end-of-line character where one is set, and a CR where the
  // terminal maps CR to NL: such a CR came in before the mapping, and was an Enter.
  static bool is_line_end(const termios& mode, char c) {
    if (c == '\n') return true;
    if (c == '\r' && (mode.c_iflag & ICRNL) != 0) return true;
    return is_key(mode, VEOL, c) || is_key(mode, VEOL2, c);
  }

  // A byte that continues a UTF-8 character, where the terminal edits by such characters.
  static bool continues(const termios& mode, char c) {
    return (mode.c_iflag & IUTF8) != 0 && (static_cast<unsigned char>(c) & 0xC0) == 0x80;
  }

  // The bytes of the line not yet handed over: erase keys reach no further back.
  std::size_t unhanded() const { return text_.size() - ready_; }

  effect keep(char c) {
    text_ += c;
    line_ended_ = false;
    return unhanded() < longest ? effect::edited : hand_over();
  }

  effect hand_over() {
    ready_ = text_.size();
    return effect::ready;
  }

  // The last character, with its continuation bytes under IUTF8.
  void erase_character(const termios& mode) {
    while (unhanded() > 0) {
      const char erased = text_.back();
      text_.pop_back();
      if (!continues(mode, erased)) break;
    }
  }

  // As Linux erases a word: the characters back to the last letter, digit or underscore, and
  // the run of those before it (BSD's altwerase).
  // A byte of a UTF-8 character is no letter in the "C" locale, as its character is none.
  void erase_word() {
    bool seen_word = false;
    while (unhanded() > 0) {
      const unsigned char last = static_cast<unsigned char>(text_.back());
      const bool in_word = (last < 0x80 && std::isalnum(last) != 0) || last == '_';
      if (!in_word && seen_word) break;
      seen_word = seen_word || in_word;
      text_.pop_back();
    }
  }

  std::string text_;            // the line: handed out, ready, then still being edited
  std::size_t handed_out_ = 0;  // text_[0, handed_out_) is handed out
  std::size_t ready_ = 0;       // text_[handed_out_, ready_) is ready to hand out
  bool literal_next_ = false;   // VLNEXT came: the next key is taken as it is
  bool line_ended_ = true;      // the last key kept ended a line
};

}  // namespace console_system
