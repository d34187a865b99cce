// MultiByteToWideChar / WideCharToMultiByte for Windows-1252 (the ANSI code
// page of the stand-in) and UTF-8.
#include "platform/codepage.h"

#include <cstdint>

namespace {

// Windows-1252 bytes 0x80-0x9F. The five bytes 1252 leaves undefined map to
// the C1 control of the same number, as Windows maps them.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// Only 0x80-0x9F needs the table; other bytes keep their number as the UTF-16 unit. Byte 0x80
// becomes 0x20AC, while 0xE9 stays 0x00E9.
char16_t WideFrom1252(unsigned char byte) {
  return byte >= 0x80 && byte <= 0x9F ? kHighControls[byte - 0x80] : char16_t{byte};
}

// The 1252 byte for a UTF-16 unit, or -1 when 1252 has no such character.
int ByteIn1252(char16_t unit) {
  // Units 0x80-0x9F are left to the table search: 0x81 is found there and maps to itself, but 0x80
  // is not in the table and gives -1.
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return unit;
  for (int i = 0; i < 32; ++i) {
    // The index gives the byte back: 0x2014 sits at index 23, so the result is 0x80 + 23 = 0x97.
    if (kHighControls[i] == unit) return 0x80 + i;
  }
  return -1;
}

// Collects output units, counting them when there is no room to store them.
template <typename T>
class Output {
 public:
  // A capacity of 0 means count only, and the buffer is then never touched, so it may be null.
  Output(T* buffer, int capacity) : buffer_(buffer), capacity_(capacity) {}

  void Put(T value) {
    // Stops before ++count_ would overflow a signed int; the flag makes Finish fail.
    if (count_ == INT32_MAX) {  // more output than an int counts
      overflow_ = true;
      return;
    }
    // Units past the end are still counted. That leaves count_ above capacity_, which is how
    // Finish detects a short buffer; the units that did fit stay written.
    if (capacity_ != 0 && count_ < capacity_) buffer_[count_] = value;
    ++count_;
  }
  // The units written or needed, or 0 and ERROR_INSUFFICIENT_BUFFER when
  // they did not fit.
  int Finish() const {
    if (overflow_ || (capacity_ != 0 && count_ > capacity_)) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    return count_;
  }

 private:
  T* buffer_;
  int capacity_;
  int count_ = 0;
  bool overflow_ = false;
};

// Decodes one UTF-8 sequence at s[*i] (n bytes in all); -1 for an invalid
// one, after which *i has moved past its first byte.
int32_t DecodeUtf8(const unsigned char* s, int n, int* i) {
  // The lead byte is consumed even when the sequence turns out invalid, so a caller's loop always
  // advances.
  unsigned char lead = s[(*i)++];
  if (lead < 0x80) return lead;
  int extra;
  int32_t cp;
  int32_t min;
  // 0xC0 and 0xC1 are not accepted as leads, since they could only encode values below 0x80.
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, cp = lead & 0x07, min = 0x10000;
  } else {
    return -1;
  }
  int j = *i;
  // Works on a copy of the position, so a failure leaves *i just after the lead and the following
  // bytes are decoded again. A truncated E2 82 at the end of the input therefore counts as two
  // errors.
  for (int k = 0; k < extra; ++k, ++j) {
    if (j >= n || (s[j] & 0xC0) != 0x80) return -1;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (s[j] & 0x3F);
  }
  // Refuses overlong forms (E0 80 80 gives 0, below min 0x800), values above 0x10FFFF (F4 90 80
  // 80) and encoded surrogates (ED A0 80).
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  *i = j;
  return cp;
}

bool ValidLengths(const void* input, int inputLength, const void* output, int outputLength) {
  // An input length of -1 means zero-terminated text. A null output is accepted only with length
  // 0, the counting call.
  if (input == nullptr || inputLength == 0 || inputLength < -1 || outputLength < 0 ||
      (output == nullptr && outputLength != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

}  // namespace

extern "C" UINT GetACP(void) { return 1252; }

extern "C" int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr,
                                   int cbMultiByte, LPWSTR lpWideCharStr, int cchWideChar) {
  if (!ValidLengths(lpMultiByteStr, cbMultiByte, lpWideCharStr, cchWideChar)) return 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
  int n = cbMultiByte;
  if (n == -1) {
    n = 0;
    while (bytes[n] != 0) ++n;
    ++n;  // the terminator is converted and counted too
  }
  Output<WCHAR> out(lpWideCharStr, cchWideChar);
  if (CodePage == CP_ACP || CodePage == 1252) {
    for (int i = 0; i < n; ++i) out.Put(WideFrom1252(bytes[i]));
  } else if (CodePage == CP_UTF8) {
    // There is no increment here because DecodeUtf8 moves i itself.
    for (int i = 0; i < n;) {
      int32_t cp = DecodeUtf8(bytes, n, &i);
      if (cp < 0) {
        // In strict mode the first bad sequence ends the call with 0, though units already put
        // stay in the caller's buffer.
        if ((dwFlags & MB_ERR_INVALID_CHARS) != 0) {
          SetLastError(ERROR_NO_UNICODE_TRANSLATION);
          return 0;
        }
        out.Put(0xFFFD);
      } else if (cp >= 0x10000) {
        // Splits the code point into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, giving
        // 0xD83D and 0xDE00.
        out.Put(static_cast<WCHAR>(0xD800 + ((cp - 0x10000) >> 10)));
        out.Put(static_cast<WCHAR>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
      } else {
        out.Put(static_cast<WCHAR>(cp));
      }
    }
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return out.Finish();
}

extern "C" int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr,
                                   int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte,
                                   LPCCH lpDefaultChar, LPBOOL lpUsedDefaultChar) {
  if (!ValidLengths(lpWideCharStr, cchWideChar, lpMultiByteStr, cbMultiByte)) return 0;
  int n = cchWideChar;
  if (n == -1) {
    n = 0;
    while (lpWideCharStr[n] != 0) ++n;
    ++n;
  }
  Output<char> out(lpMultiByteStr, cbMultiByte);
  if (CodePage == CP_ACP || CodePage == 1252) {
    const char fallback = lpDefaultChar != nullptr ? *lpDefaultChar : '?';
    bool usedDefault = false;
    for (int i = 0; i < n; ++i) {
      int byte = ByteIn1252(lpWideCharStr[i]);
      if (byte < 0) {
        usedDefault = true;
        out.Put(fallback);
      } else {
        out.Put(static_cast<char>(byte));
      }
    }
    // Stored before Finish runs, so the caller gets the flag even when the buffer proves too
    // small.
    if (lpUsedDefaultChar != nullptr) *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
  } else if (CodePage == CP_UTF8) {
    // The default-character arguments belong to the 1252 branch only; passing either one with
    // UTF-8 fails the call.
    if (lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    for (int i = 0; i < n; ++i) {
      uint32_t cp = lpWideCharStr[i];
      // i + 1 < n is tested before the next unit is read, so a high surrogate at the very end
      // counts as lone.
      if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && lpWideCharStr[i + 1] >= 0xDC00 &&
          lpWideCharStr[i + 1] <= 0xDFFF) {
        // Joins the pair: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra ++i
        // skips the low half.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (lpWideCharStr[i + 1] - 0xDC00u);
        ++i;
      } else if (cp >= 0xD800 && cp <= 0xDFFF) {
        cp = 0xFFFD;  // a lone surrogate
      }
      if (cp < 0x80) {
        out.Put(static_cast<char>(cp));
      } else if (cp < 0x800) {
        out.Put(static_cast<char>(0xC0 | (cp >> 6)));
        out.Put(static_cast<char>(0x80 | (cp & 0x3F)));
      } else if (cp < 0x10000) {
        out.Put(static_cast<char>(0xE0 | (cp >> 12)));
        out.Put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.Put(static_cast<char>(0x80 | (cp & 0x3F)));
      } else {
        // 0x1F600 becomes F0 9F 98 80. Bytes are put one by one, so a short buffer can end in the
        // middle of a character.
        out.Put(static_cast<char>(0xF0 | (cp >> 18)));
        out.Put(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.Put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.Put(static_cast<char>(0x80 | (cp & 0x3F)));
      }
    }
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return out.Finish();
}
