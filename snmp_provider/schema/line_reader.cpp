/*
 * Cuts a file into lines through one buffer: Next() consumes the bytes between pos_ and end_ and
 * calls Fill() when none are left.
 */
#include "schema/line_reader.h"

#include <cstring>

namespace orvalink {

LineReader::LineReader(std::FILE* file, size_t bufferSize) : file_(file), buffer_(bufferSize) {}

bool LineReader::Next(std::string* line) {
  line->clear();
  bool partial = false;
  for (;;) {
    // Text gathered before the input ended is still handed out as a line.
    if (pos_ == end_ && !Fill()) return partial;
    const char* start = buffer_.data() + pos_;
    const void* feed = std::memchr(start, '\n', end_ - pos_);
    if (feed == nullptr) {
      line->append(start, end_ - pos_);
      pos_ = end_;
      partial = true;
      continue;
    }
    size_t length = static_cast<size_t>(static_cast<const char*>(feed) - start);
    line->append(start, length);
    pos_ += length + 1;
    // Done on the joined line, because the '\r' may have ended the previous buffer.
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return true;
  }
}

bool LineReader::Fill() {
  pos_ = 0;
  end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
  if (end_ == 0 && std::ferror(file_)) failed_ = true;
  return end_ != 0;
}

}  // namespace orvalink
