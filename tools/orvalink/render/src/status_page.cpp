/*
 * Turns a PrinterStatus into a page of text or a JSON summary. StatusText appends to one string
 * from top to bottom: Field lines for the device and its printers, then the supplies, trays and
 * alerts. For supplies and trays it first collects rows whose level cells come from LevelCell,
 * then lets FirstWidth give the name column what the other cells leave, and Rows prints them.
 * Those cells may already hold colour codes, so their padding is reckoned with ShownWidth.
 * StatusJson walks the same structure without escaping or colour, and neither keeps state between
 * calls.
 */
#include "render/status_page.h"

#include <algorithm>
#include <cstdlib>

#include "render/console.h"
#include "render/text_layout.h"
#include "render/value_meaning.h"
#include "render/value_text.h"

namespace orvalink::cli {
namespace {

constexpr size_t kBarWidth = 20;        // cells between the bar's brackets, on 80 columns
constexpr size_t kMinBarWidth = 5;      // and on the narrowest terminal
constexpr size_t kFullWidth = 80;       // the terminal the page is laid out for
constexpr size_t kTrayCountWidth = 60;  // narrower, a tray's "N of M" is left out
constexpr size_t kLabelWidth = 10;      // "Location  "
constexpr size_t kIndent = 2;           // the rows of a section

enum class Tone { kPlain, kGood, kWarning, kBad, kTitle };

// Paints text for the terminal in the tone, when the style has colour.
std::string Paint(const std::string& text, Tone tone, const StatusStyle& style) {
  // Empty text stays bare, so a cell without content holds no codes. Each painted piece ends with
  // a reset, so its colour does not run into what follows.
  if (!style.colour || tone == Tone::kPlain || text.empty()) return text;
  const char* code = tone == Tone::kGood      ? "32"
                     : tone == Tone::kWarning ? "33"
                     : tone == Tone::kBad     ? "31"
                                              : "1";
  return std::string("\x1b[") + code + "m" + text + "\x1b[0m";
}

// hrPrinterStatus and hrDeviceStatus (RFC 2790) by how they sound.
Tone ToneOfState(const std::string& name) {
  // Names are compared exactly, and printer and device states both come through here. A name that
  // is neither listed as good nor "down", such as "testing" or "unknown", counts as a warning; an
  // empty one stays plain.
  if (name == "idle" || name == "printing" || name == "warmup" || name == "running")
    return Tone::kGood;
  if (name == "down") return Tone::kBad;
  return name.empty() ? Tone::kPlain : Tone::kWarning;
}

// prtAlertSeverityLevel (RFC 3805): critical is bad, the warnings are.
Tone ToneOfSeverity(const std::string& severity) {
  if (severity == "critical") return Tone::kBad;
  // rfind limited to position 0 is a prefix test, so "warningBinaryChangeEvent" is a warning too.
  if (severity.rfind("warning", 0) == 0) return Tone::kWarning;
  return Tone::kPlain;
}

Tone ToneOfPercent(int percent) {
  // Each limit belongs to the worse tone: 10 is bad, 11 to 25 a warning, 26 and up good.
  if (percent <= 10) return Tone::kBad;
  return percent <= 25 ? Tone::kWarning : Tone::kGood;
}

// The columns text takes on the terminal, its colour codes left out.
size_t ShownWidth(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    // Everything from an escape character through the next "m" is left out, which fits the
    // sequences Paint writes; the loop's own step then passes the "m". A sequence without an "m"
    // ends the count there.
    if (text[i] == '\x1b') {
      i = text.find('m', i);
      if (i == std::string::npos) break;
      continue;
    }
    plain += text[i];
  }
  return DisplayWidth(plain);
}

void Pad(std::string* line, const std::string& text, size_t width) {
  *line += text;
  // Text wider than width stays whole and gets no blanks, so a width of 0 means no padding.
  size_t used = ShownWidth(text);
  if (used < width) line->append(width - used, ' ');
}

void TrimRight(std::string* line) {
  while (!line->empty() && line->back() == ' ') line->pop_back();
}

// "Label     value", the value wrapped to the width beside the label.
void Field(const std::string& label, const std::string& value, Tone tone, const StatusStyle& style,
           std::string* out) {
  std::string prefix;
  // An empty label still fills its ten columns, which puts the description directly under the
  // device's name.
  Pad(&prefix, label, kLabelWidth);
  std::vector<std::string> lines = LayOutValue(prefix, value, 0, style.width);
  // Only a value that stayed whole on its line is coloured.
  if (lines.size() == 1 && tone != Tone::kPlain) {
    *out += prefix + Paint(value, tone, style) + "\n";
    return;
  }
  for (const std::string& line : lines) *out += line + "\n";
}

// A level as the page shows it: a bar and its percentage, or what a
// special level means, or the bare number when the capacity says nothing.
// The bar's cells on the style's terminal: kBarWidth on 80 columns or
// more (and without a terminal), one fewer for every two columns fewer, at
// least kMinBarWidth.
size_t BarWidth(const StatusStyle& style) {
  if (style.width == 0 || style.width >= kFullWidth) return kBarWidth;
  // At 60 columns 10 fewer cells leave a bar of 10. At 30 columns the 25 fewer are capped at
  // kBarWidth, which keeps the unsigned subtraction from wrapping, and kMinBarWidth gives 5.
  const size_t fewer = (kFullWidth - style.width) / 2;
  return std::max(kMinBarWidth, kBarWidth - std::min(kBarWidth, fewer));
}

std::string LevelCell(std::optional<int64_t> level, std::optional<int64_t> capacity,
                      const StatusStyle& style) {
  if (!level) return "not read";
  // Special values have to be caught before the arithmetic: a level of -3 is a statement, not a
  // count, and prints as its meaning without bar or colour.
  if (std::optional<std::string> special = SpecialLevel(*level)) return *special;
  std::optional<int> percent = capacity ? LevelPercent(*level, *capacity) : std::nullopt;
  // Nothing left is empty whatever the capacity says.
  if (*level == 0) {
    std::string text = percent ? LevelBar(0, BarWidth(style)) + " empty" : "empty";
    return Paint(text, Tone::kBad, style);
  }
  // Reached for a level above 0 whose capacity is not read, special or not above 0, so there is
  // nothing to draw a bar against.
  if (!percent) return "level " + std::to_string(*level);
  std::string number = std::to_string(*percent) + "%";
  // The blanks right-align the percentage in five columns, so "5%", "64%" and "100%" end at the
  // same place in every row.
  std::string text = LevelBar(*percent, BarWidth(style)) +
                     std::string(number.size() < 5 ? 5 - number.size() : 1, ' ') + number;
  return Paint(text, ToneOfPercent(*percent), style);
}

// Rows of cells, each padded to its column's width; the last cell of a row
// is not padded. A first cell wider than its column wraps within it.
void Rows(const std::vector<std::vector<std::string>>& rows, size_t firstWidth, std::string* out) {
  // widths[0] stays 0 and unused, because the caller passes the first column's width. Rows may
  // differ in length; the vector grows to the longest.
  std::vector<size_t> widths;
  for (const auto& row : rows) {
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (size_t c = 1; c < row.size(); ++c) widths[c] = std::max(widths[c], ShownWidth(row[c]));
  }
  for (const auto& row : rows) {
    // The first cell has to be plain text: WrapText would count colour codes as columns and might
    // cut through them. The other cells are not wrapped, so they may be painted.
    std::vector<std::string> first = WrapText(row.empty() ? "" : row[0], firstWidth);
    for (size_t l = 0; l < first.size(); ++l) {
      std::string line(kIndent, ' ');
      Pad(&line, first[l], firstWidth);
      // The other cells stand on the row's first line; lines that continue a wrapped name carry
      // the name alone.
      for (size_t c = 1; l == 0 && c < row.size(); ++c) {
        line += "  ";
        Pad(&line, row[c], c + 1 == row.size() ? 0 : widths[c]);
      }
      TrimRight(&line);
      *out += line + "\n";
    }
  }
}

// The width of a section's first column: its widest cell, at most what the
// terminal leaves beside the widest cells of the other columns (but never
// under a few columns).
size_t FirstWidth(const std::vector<std::vector<std::string>>& rows, const StatusStyle& style) {
  size_t widest = 0;
  std::vector<size_t> others;
  for (const auto& row : rows) {
    widest = std::max(widest, row.empty() ? 0 : DisplayWidth(row[0]));
    if (others.size() + 1 < row.size()) others.resize(row.size() - 1, 0);
    for (size_t c = 1; c < row.size(); ++c)
      others[c - 1] = std::max(others[c - 1], ShownWidth(row[c]));
  }
  if (style.width == 0) return widest;
  size_t beside = 0;
  // Each further column costs its widest cell and the two blanks that Rows puts before it.
  for (size_t width : others) beside += 2 + width;
  constexpr size_t kNarrowest = 8;  // a name is never squeezed below this
  // Comparing before subtracting keeps the unsigned room from wrapping. On 40 columns a bar cell
  // is 12 wide (5 cells, 2 brackets, 5 for the number), so beside is 14 and room is 40 - 2 - 14 =
  // 24; a name of 30 columns wraps at 24.
  size_t room = style.width > kIndent + beside ? style.width - kIndent - beside : kNarrowest;
  return std::max(std::min(widest, room), kNarrowest);
}

Json OptionalNumber(std::optional<int64_t> value) { return value ? Json(*value) : Json(nullptr); }

Json LevelJson(std::optional<int64_t> level, std::optional<int64_t> capacity) {
  Json json = {{"level", OptionalNumber(level)}, {"capacity", OptionalNumber(capacity)}};
  // A missing level or capacity, or a pair LevelPercent makes nothing of, gives null rather than
  // 0, so a script can tell unknown from empty.
  std::optional<int> percent = level && capacity ? LevelPercent(*level, *capacity) : std::nullopt;
  json["percent"] = percent ? Json(*percent) : Json(nullptr);
  std::optional<std::string> special = level ? SpecialLevel(*level) : std::nullopt;
  // SpecialLevel has no name for 0, a plain count, so it is named here as LevelCell does; the name
  // is given even when the capacity is unknown.
  if (level && *level == 0) special = "empty";
  json["levelName"] = special ? Json(*special) : Json(nullptr);
  return json;
}

}  // namespace

std::string LevelBar(int percent, size_t width) {
  // Without the clamp a percentage above 100 would make filled exceed width, and the unsigned
  // width - filled below would wrap.
  percent = std::clamp(percent, 0, 100);
  // Adding 50 rounds to the nearest cell: 64% of 20 cells is 1330 / 100 = 13, while 2% is 90 / 100
  // = 0 and draws no cell.
  size_t filled = (static_cast<size_t>(percent) * width + 50) / 100;
  return "[" + std::string(filled, '#') + std::string(width - filled, '.') + "]";
}

bool UseColour() {
  const char* noColour = std::getenv("NO_COLOR");
  // NO_COLOR set to the empty text counts as unset; any other value, even "0", turns colour off.
  return (noColour == nullptr || *noColour == '\0') && IsTerminal(stdout);
}

std::string StatusText(const std::string& address, const PrinterStatus& status,
                       const StatusStyle& style) {
  std::string out;
  const SystemEntry& system = status.system;
  // With a name this reads "name at address"; without one the address stands alone.
  std::string device =
      EscapeForLine(system.name) + (system.name.empty() ? "" : " at ") + EscapeForLine(address);
  Field("Device", device, Tone::kTitle, style, &out);
  if (!system.description.empty())
    Field("", EscapeForLine(system.description), Tone::kPlain, style, &out);
  if (!system.location.empty())
    Field("Location", EscapeForLine(system.location), Tone::kPlain, style, &out);
  if (system.uptime) Field("Uptime", DurationText(*system.uptime), Tone::kPlain, style, &out);
  if (status.printers.empty()) {
    // No row in hrPrinterTable: the printer's device says how it is, or
    // nothing does.
    std::vector<const DeviceEntry*> shown;
    for (const DeviceEntry& entry : status.devices) {
      if (entry.isPrinter && !entry.statusName.empty()) shown.push_back(&entry);
    }
    // No device marked as a printer reports a state, so any device that does is shown instead.
    // When several are shown they are numbered by their place in this list, not by their index in
    // the device's table.
    if (shown.empty()) {
      for (const DeviceEntry& entry : status.devices) {
        if (!entry.statusName.empty()) shown.push_back(&entry);
      }
    }
    if (shown.empty()) Field("Status", "printer status not reported", Tone::kPlain, style, &out);
    for (size_t d = 0; d < shown.size(); ++d) {
      const std::string& name = shown[d]->statusName;
      std::string label = shown.size() > 1 ? "Device " + std::to_string(d + 1) : "Status";
      Field(label, "device " + Paint(EscapeForLine(name), ToneOfState(name), style), Tone::kPlain,
            style, &out);
    }
  }
  for (size_t p = 0; p < status.printers.size(); ++p) {
    const PrinterEntry& printer = status.printers[p];
    // A printer without hrPrinterStatus reports none; it was read all the
    // same.
    std::string text = printer.statusName.empty()
                           ? std::string("printer status not reported")
                           : "printer " + Paint(EscapeForLine(printer.statusName),
                                                ToneOfState(printer.statusName), style);
    // The printer row points at its device row by index. When that row has a state, both appear on
    // one line, as in "printer idle, device running"; a missing row or state just leaves the
    // second half out.
    for (const DeviceEntry& entry : status.devices) {
      if (entry.index == printer.deviceIndex && !entry.statusName.empty()) {
        text += ", device " +
                Paint(EscapeForLine(entry.statusName), ToneOfState(entry.statusName), style);
      }
    }
    std::string label = status.printers.size() > 1 ? "Printer " + std::to_string(p + 1) : "Status";
    Field(label, text, Tone::kPlain, style, &out);
    std::string errors;
    // Error names are joined with commas into one value, so a long list wraps in the value column
    // like other fields.
    for (const std::string& name : printer.errorNames)
      errors += (errors.empty() ? "" : ", ") + EscapeForLine(name);
    Field("Errors", errors.empty() ? "none" : errors, errors.empty() ? Tone::kGood : Tone::kWarning,
          style, &out);
  }

  out += "\n" + Paint("Supplies", Tone::kTitle, style) + "\n";
  std::vector<std::vector<std::string>> rows;
  for (const SupplyEntry& supply : status.supplies) {
    // The type stands in for a missing description, so that the row still has a name.
    std::string name = EscapeForLine(supply.description.empty() ? supply.type : supply.description);
    rows.push_back({name, LevelCell(supply.level, supply.maxCapacity, style)});
  }
  // FirstWidth and Rows accept an empty list; Rows then writes nothing, so "none" is the section's
  // only line.
  if (rows.empty()) out += std::string(kIndent, ' ') + "none\n";
  Rows(rows, FirstWidth(rows, style), &out);

  out += "\n" + Paint("Trays", Tone::kTitle, style) + "\n";
  rows.clear();
  for (const TrayEntry& tray : status.trays) {
    std::string level = LevelCell(tray.level, tray.maxCapacity, style);
    const bool countFits = style.width == 0 || style.width >= kTrayCountWidth;
    // The count is added just for a real level and capacity, so special negative values do not
    // show up as "-3 of 500". A level of 250 against 500 gives a half-filled bar, "50%" and "250
    // of 500".
    if (countFits && tray.level && *tray.level >= 0 && tray.maxCapacity && *tray.maxCapacity > 0) {
      level += "  " + std::to_string(*tray.level) + " of " + std::to_string(*tray.maxCapacity);
    }
    rows.push_back({EscapeForLine(tray.name.empty() ? "tray " + tray.index : tray.name),
                    EscapeForLine(tray.mediaName), level});
  }
  if (rows.empty()) out += std::string(kIndent, ' ') + "none\n";
  Rows(rows, FirstWidth(rows, style), &out);

  out += "\n" + Paint("Alerts", Tone::kTitle, style) + "\n";
  rows.clear();
  for (const AlertEntry& alert : status.alerts) {
    std::string text = EscapeForLine(alert.description);
    // The code follows the description in parentheses, or stands alone when there is no
    // description.
    if (!alert.code.empty())
      text += (text.empty() ? "" : " ") + std::string("(") + EscapeForLine(alert.code) + ")";
    rows.push_back(
        {Paint(EscapeForLine(alert.severity), ToneOfSeverity(alert.severity), style), text});
  }
  if (rows.empty()) out += std::string(kIndent, ' ') + "none\n";
  size_t severityWidth = 0;
  for (const auto& row : rows) severityWidth = std::max(severityWidth, ShownWidth(row[0]));
  for (const auto& row : rows) {
    // The text wraps beside the severity, which is painted afterwards.
    const size_t shown = kIndent + severityWidth + 2;
    std::vector<std::string> lines =
        LayOutValue(std::string(shown, ' '), row[1], kIndent, style.width);
    std::string prefix(kIndent, ' ');
    Pad(&prefix, row[0], severityWidth + 2);
    for (size_t l = 0; l < lines.size(); ++l) {
      out +=
          (l == 0 && lines[l].size() >= shown ? prefix + lines[l].substr(shown) : lines[l]) + "\n";
    }
  }
  if (!status.complete) out += "\n(the device stopped answering: what is not shown was not read)\n";
  return out;
}

Json StatusJson(const std::string& address, const PrinterStatus& status) {
  Json json = JsonDocument();
  // Text goes in as the device gave it, without EscapeForLine; JsonText replaces bytes that are
  // not valid UTF-8.
  json["device"] = address;
  json["complete"] = status.complete;
  const SystemEntry& system = status.system;
  json["system"] = {
      {"name", system.name},
      {"description", system.description},
      {"location", system.location},
      {"uptime", OptionalNumber(system.uptime)},
      {"uptimeText", system.uptime ? Json(DurationText(*system.uptime)) : Json(nullptr)}};
  // Each list starts as an explicit array: a default Json is null, and an empty list would print
  // as null instead of [].
  Json devices = Json::array();
  for (const DeviceEntry& entry : status.devices) {
    devices.push_back({{"index", entry.index},
                       {"status", OptionalNumber(entry.status)},
                       {"statusName", entry.statusName},
                       {"printer", entry.isPrinter}});
  }
  json["devices"] = std::move(devices);
  Json printers = Json::array();
  for (const PrinterEntry& entry : status.printers) {
    printers.push_back({{"device", entry.deviceIndex},
                        {"status", OptionalNumber(entry.status)},
                        {"statusName", entry.statusName},
                        {"errors", entry.errorNames}});
  }
  json["printers"] = std::move(printers);
  Json supplies = Json::array();
  for (const SupplyEntry& entry : status.supplies) {
    Json supply = {{"description", entry.description},
                   {"type", entry.type},
                   {"unit", entry.unit},
                   {"colorant", entry.colorant}};
    // update merges the level's members into the supply's own object, so "level", "capacity",
    // "percent" and "levelName" sit beside "description" rather than in a nested object.
    supply.update(LevelJson(entry.level, entry.maxCapacity));
    supplies.push_back(std::move(supply));
  }
  json["supplies"] = std::move(supplies);
  Json trays = Json::array();
  for (const TrayEntry& entry : status.trays) {
    Json tray = {{"name", entry.name}, {"media", entry.mediaName}};
    tray.update(LevelJson(entry.level, entry.maxCapacity));
    trays.push_back(std::move(tray));
  }
  json["trays"] = std::move(trays);
  Json alerts = Json::array();
  for (const AlertEntry& entry : status.alerts) {
    alerts.push_back({{"index", entry.index},
                      {"severity", entry.severity},
                      {"group", entry.group},
                      {"code", entry.code},
                      {"description", entry.description}});
  }
  json["alerts"] = std::move(alerts);
  return json;
}

}  // namespace orvalink::cli
