// The nine keys of a class, built as text.
#include "registry/class_keys.h"

#include <cstdio>

std::vector<ClassKey> ClassKeys(const std::string& classText, const char* description,
                                const char* versionIndependentProgId, const char* progId,
                                const std::string& modulePath) {
  // An empty classText leaves "CLSID\" alone, the text by which RegisterClassKeys knows a key it
  // must not write.
  const std::string classKey = "CLSID\\" + classText;
  return {
      {classKey, "", description},
      {classKey, "InprocServer32", modulePath},
      {classKey, "ProgID", progId},
      {classKey, "VersionIndependentProgID", versionIndependentProgId},
      {versionIndependentProgId, "", description},
      {versionIndependentProgId, "CLSID", classText},
      {versionIndependentProgId, "CurVer", progId},
      {progId, "", description},
      {progId, "CLSID", classText},
  };
}

std::string ClassText(unsigned long data1, unsigned short data2, unsigned short data3,
                      const unsigned char data4[8]) {
  // 32 hexadecimal digits, 4 hyphens and 2 braces make 38 characters; the terminator is the 39th.
  char text[39];
  // Zero padding keeps each field at its full width: a data1 of 0x1234567 prints as 01234567.
  // data4 is split after its second byte.
  std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1,
                data2, data3, data4[0], data4[1], data4[2], data4[3], data4[4], data4[5], data4[6],
                data4[7]);
  return text;
}
