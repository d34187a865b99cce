// The last error after a failed fopen, its system text, and the event log.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/eventlog.h"

namespace {

std::string MessageText(DWORD code) {
  char text[100];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 1033, text, sizeof text, nullptr);
  return std::string(text, n);
}

TEST(LastError, FollowsAFailedFopen) {
  SetLastError(ERROR_SUCCESS);
  const std::string missing = std::string(ORVALINK_BINARY_DIR) + "/no-such-map-file.txt";
  EXPECT_EQ(std::fopen(missing.c_str(), "r"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));  // reading keeps it

  SetLastError(ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The same failure again after SetLastError is seen again.
  EXPECT_EQ(std::fopen(missing.c_str(), "r"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // A folder opened for writing is refused on both systems.
  EXPECT_EQ(std::fopen(ORVALINK_BINARY_DIR, "w"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(FormatMessage, GivesTheSystemTextWithItsLineEnd) {
  const std::string notFound = MessageText(ERROR_FILE_NOT_FOUND);
  ASSERT_GT(notFound.size(), 2u);
  EXPECT_EQ(notFound.substr(notFound.size() - 2), "\r\n");
  EXPECT_NE(MessageText(ERROR_ACCESS_DENIED), notFound);
  EXPECT_FALSE(MessageText(ERROR_INSUFFICIENT_BUFFER).empty());

  // Without line breaks when the width bits ask for it.
  char text[100];
  DWORD n = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
      nullptr, ERROR_FILE_NOT_FOUND, 0, text, sizeof text, nullptr);
  ASSERT_GT(n, 0u);
  EXPECT_NE(text[n - 1], '\n');

  // A buffer too small fails rather than cutting the text.
  SetLastError(0);
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           ERROR_FILE_NOT_FOUND, 0, text, 5, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

#ifndef _WIN32
TEST(FormatMessage, StandInTexts) {
  EXPECT_EQ(MessageText(ERROR_FILE_NOT_FOUND), "No such file or directory\r\n");
  EXPECT_EQ(MessageText(ERROR_ACCESS_DENIED), "Permission denied\r\n");
  SetLastError(0);
  EXPECT_EQ(MessageText(0x0FFFFFFF), "");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
}
#endif

TEST(EventLog, ReportsThroughARegisteredSource) {
  HANDLE source = RegisterEventSourceA(nullptr, "orvalink platform test");
  ASSERT_NE(source, nullptr);
  LPCSTR strings[] = {"/path/to/map.txt", "No such file or directory"};
  EXPECT_TRUE(ReportEventA(source, EVENTLOG_INFORMATION_TYPE, 0, 0x400003E9, nullptr, 2, 0, strings,
                           nullptr));
  EXPECT_TRUE(DeregisterEventSource(source));
}

}  // namespace
