// LineReader over small buffers, so that line ends fall on every side of a
// buffer's edge.
#include "schema/line_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace orvalink {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The lines the reader hands out for text, read with a buffer of bufferSize.
std::vector<std::string> LinesOf(const std::string& text, size_t bufferSize) {
  std::unique_ptr<std::FILE, FileCloser> file(std::tmpfile());
  EXPECT_NE(file, nullptr);
  if (!file) return {};
  std::fwrite(text.data(), 1, text.size(), file.get());
  std::rewind(file.get());
  LineReader reader(file.get(), bufferSize);
  std::vector<std::string> lines;
  std::string line;
  while (reader.Next(&line)) lines.push_back(line);
  EXPECT_FALSE(reader.failed());
  return lines;
}

TEST(LineReaderTest, LinesWhereverTheBufferEnds) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a\nbc\n", {"a", "bc"}},
      {"a\r\nbc\r\n", {"a", "bc"}},  // CR LF ends a line as LF does
      {"a\nbc", {"a", "bc"}},        // the last line needs no line feed
      {"\n\r\n\n", {"", "", ""}},    // empty lines are lines
      {"a\rb\n", {"a\rb"}},          // a carriage return inside a line stays
      {std::string(70, 'x') + "\ny", {std::string(70, 'x'), "y"}},  // longer than any buffer below
  };
  for (const Case& c : cases) {
    for (size_t bufferSize :
         {size_t{1}, size_t{2}, size_t{3}, size_t{5}, LineReader::kDefaultBufferSize}) {
      EXPECT_EQ(LinesOf(c.text, bufferSize), c.lines)
          << "buffer " << bufferSize << ", text \"" << c.text << "\"";
    }
  }
}

}  // namespace
}  // namespace orvalink
