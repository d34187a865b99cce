// LineReader: the lines of an open file, one at a time, whatever their
// lengths. A line ends with a line feed, and a carriage return just before it
// is dropped; the last line needs no line feed.
//
// The reader borrows the file (the caller opens and closes it) and owns its
// buffer. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace orvalink {

class LineReader {
 public:
  static constexpr size_t kDefaultBufferSize = 64 * 1024;

  // *file must outlive the reader. REQUIRES: bufferSize > 0. May throw
  // std::bad_alloc.
  explicit LineReader(std::FILE* file, size_t bufferSize = kDefaultBufferSize);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line, without its line end; false at the end of the file or on
  // a read error (then failed() tells which). May throw std::bad_alloc.
  bool Next(std::string* line);

  bool failed() const { return failed_; }

 private:
  bool Fill();

  std::FILE* file_;
  std::vector<char> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool failed_ = false;
};

}  // namespace orvalink
