/*
 * Turns the text of a devices list into FleetDevice entries, one for each line that holds an
 * address and perhaps auth=NAME. ParseDevicesFile cuts the text into lines, drops what follows
 * '#', and has Words split the rest; ParseDeviceAddress and IsAuthName then check the parts. The
 * first bad line ends the parse with an error that begins with path and line number.
 */
#include "device/devices_file.h"

#include "device/device.h"
#include "device/device_address.h"

namespace orvalink::cli {
namespace {

// The blank-separated words of a line.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t start = 0;
  while (true) {
    start = line.find_first_not_of(" \t\r", start);
    if (start == std::string_view::npos) return words;
    size_t end = line.find_first_of(" \t\r", start);
    words.push_back(
        line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    // The last word runs to the end of the line; going on would search from npos.
    if (end == std::string_view::npos) return words;
    start = end;
  }
}

}  // namespace

bool IsAuthName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// Appends to devices without clearing it, so after a failure the entries of the lines before the
// bad one are still there.
bool ParseDevicesFile(std::string_view text, const std::string& path,
                      std::vector<FleetDevice>* devices, std::string* error) {
  size_t number = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Blank and comment lines count too, so that the number in an error matches the file.
    ++number;
    if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    std::vector<std::string_view> words = Words(line);
    if (words.empty()) continue;
    const std::string where = path + ":" + std::to_string(number);
    FleetDevice device{std::string(words[0]), "", where};
    DeviceAddress address;
    std::string why;
    if (device.address.size() > kMaxSettingText) {
      *error =
          where + ": the address is longer than " + std::to_string(kMaxSettingText) + " characters";
      return false;
    }
    // Only the verdict and the reason are used; the entry keeps the address as text.
    if (!ParseDeviceAddress(device.address, &address, &why)) {
      *error = where + ": " + why;
      return false;
    }
    for (size_t w = 1; w < words.size(); ++w) {
      constexpr std::string_view kAuth = "auth=";
      // A second auth= is caught by the first one's name being set: an empty name never gets this
      // far, since IsAuthName refuses it.
      if (words[w].substr(0, kAuth.size()) != kAuth || !device.auth.empty()) {
        *error = where + ": after the address only auth=NAME may follow, once";
        return false;
      }
      device.auth = std::string(words[w].substr(kAuth.size()));
      if (!IsAuthName(device.auth)) {
        *error = where + ": an auth name is 1 to 64 letters, digits, '_', '-' or '.'";
        return false;
      }
    }
    devices->push_back(std::move(device));
  }
  return true;
}

}  // namespace orvalink::cli
