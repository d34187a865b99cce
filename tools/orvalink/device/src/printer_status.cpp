#include "device/printer_status.h"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>
#include <tuple>
#include <utility>

#include "device/device.h"
#include "device/label_table.h"
#include "host/element_info.h"
#include "host/variant.h"
#include "platform/codepage.h"

namespace orvalink::cli {
namespace {

// The objects the status reads, by OID.
constexpr char kHrDeviceType[] = "1.3.6.1.2.1.25.3.2.1.2";
constexpr char kHrDeviceStatus[] = "1.3.6.1.2.1.25.3.2.1.5";
constexpr char kHrPrinterStatus[] = "1.3.6.1.2.1.25.3.5.1.1";
constexpr char kHrPrinterDetectedErrorState[] = "1.3.6.1.2.1.25.3.5.1.2";
constexpr char kSuppliesColorantIndex[] = "1.3.6.1.2.1.43.11.1.1.3";
constexpr char kSuppliesType[] = "1.3.6.1.2.1.43.11.1.1.5";
constexpr char kSuppliesDescription[] = "1.3.6.1.2.1.43.11.1.1.6";
constexpr char kSuppliesUnit[] = "1.3.6.1.2.1.43.11.1.1.7";
constexpr char kSuppliesMaxCapacity[] = "1.3.6.1.2.1.43.11.1.1.8";
constexpr char kSuppliesLevel[] = "1.3.6.1.2.1.43.11.1.1.9";
constexpr char kColorantValue[] = "1.3.6.1.2.1.43.12.1.1.4";
constexpr char kInputMaxCapacity[] = "1.3.6.1.2.1.43.8.2.1.9";
constexpr char kInputCurrentLevel[] = "1.3.6.1.2.1.43.8.2.1.10";
constexpr char kInputMediaName[] = "1.3.6.1.2.1.43.8.2.1.12";
constexpr char kInputName[] = "1.3.6.1.2.1.43.8.2.1.13";
constexpr char kAlertSeverityLevel[] = "1.3.6.1.2.1.43.18.1.1.2";
constexpr char kAlertGroup[] = "1.3.6.1.2.1.43.18.1.1.4";
constexpr char kAlertCode[] = "1.3.6.1.2.1.43.18.1.1.7";
constexpr char kAlertDescription[] = "1.3.6.1.2.1.43.18.1.1.8";

// The system group (RFC 3418), as scalars outside tables.
constexpr char kSysDescr[] = "1.3.6.1.2.1.1.1";
constexpr char kSysUpTime[] = "1.3.6.1.2.1.1.3";
constexpr char kSysName[] = "1.3.6.1.2.1.1.5";
constexpr char kSysLocation[] = "1.3.6.1.2.1.1.6";
constexpr std::array kSystemScalars = {kSysDescr, kSysUpTime, kSysName, kSysLocation};

// hrDeviceType of a printer (hrDeviceTypes 5).
constexpr char kHrDevicePrinter[] = "1.3.6.1.2.1.25.3.1.5";

// Every column the status reads, in the order they are read.
// The rows' indexes come from their instances.
constexpr std::array kStatusColumns = {
    kHrDeviceType,
    kHrDeviceStatus,
    kHrPrinterStatus,
    kHrPrinterDetectedErrorState,
    kSuppliesColorantIndex,
    kSuppliesType,
    kSuppliesDescription,
    kSuppliesUnit,
    kSuppliesMaxCapacity,
    kSuppliesLevel,
    kColorantValue,
    kInputMaxCapacity,
    kInputCurrentLevel,
    kInputMediaName,
    kInputName,
    kAlertSeverityLevel,
    kAlertGroup,
    kAlertCode,
    kAlertDescription,
};

// The shortest try worth sending, in hundredths of a second: less than this
// and an answer from a printer on a busy network would come too late.
constexpr int64_t kShortestTry = 5;

// A column of a table in the tree.
struct Column {
  ElementNode* table = nullptr;
  size_t index = 0;
  ElementNode* node() const { return &table->children[index]; }
};

// The columns of the tree's tables whose objects the status reads, its
// scalars that are of the system group, by OID, and the groups that hold
// those scalars.
void FindColumns(ElementNode* node, std::map<std::string, Column, std::less<>>* found,
                 std::map<std::string, ElementNode*, std::less<>>* scalars,
                 std::vector<ElementNode*>* groups) {
  auto wanted = [](const auto& oids, const std::string& oid) {
    return std::find_if(oids.begin(), oids.end(), [&](const char* c) { return oid == c; }) !=
           oids.end();
  };
  if (node->type == DSE_COLLECTION) {
    for (size_t i = 0; i < node->children.size(); ++i) {
      if (wanted(kStatusColumns, node->children[i].oid))
        found->try_emplace(node->children[i].oid, Column{node, i});
    }
    return;
  }
  for (ElementNode& child : node->children) {
    if (child.type == DSE_SCALAR && wanted(kSystemScalars, child.oid) &&
        scalars->try_emplace(child.oid, &child).second &&
        std::find(groups->begin(), groups->end(), node) == groups->end()) {
      groups->push_back(node);
    }
  }
  for (ElementNode& child : node->children) FindColumns(&child, found, scalars, groups);
}

// Cuts the per-try timeout and the retries of the tree's settings so that
// one exchange, every try timing out, ends by the deadline. False when too
// little time is left for one try.
bool FitToDeadline(const StatusReadLimits& limits, host::SettingsParent* settings) {
  auto left = limits.deadline - std::chrono::steady_clock::now();
  int64_t hundredths = std::chrono::duration_cast<std::chrono::milliseconds>(left).count() / 10;
  if (hundredths < kShortestTry) return false;
  int64_t retries = std::max<int32_t>(limits.retries, 0);
  while (retries > 0 && hundredths / (retries + 1) < kShortestTry) --retries;
  int64_t timeout =
      std::min<int64_t>(std::max<int32_t>(limits.timeout, 1), hundredths / (retries + 1));
  return settings->WriteSetting(kSettingTimeoutId, host::Variant(static_cast<int32_t>(timeout))) &&
         settings->WriteSetting(kSettingRetriesId, host::Variant(static_cast<int32_t>(retries)));
}

class Rows {
 public:
  Rows(const std::map<std::string, Column, std::less<>>& columns,
       std::initializer_list<const char*> oids) {
    for (const char* oid : oids) {
      auto found = columns.find(oid);
      if (found == columns.end()) continue;
      table_ = found->second.table;
      index_.emplace(oid, found->second.index);
    }
  }
  size_t count() const { return table_ == nullptr ? 0 : table_->rows.size(); }
  const Value* Cell(size_t row, const char* oid) const {
    auto found = index_.find(oid);
    if (found == index_.end() || row >= table_->rows.size()) return nullptr;
    return &table_->rows[row].cells[found->second];
  }
  std::optional<int64_t> Number(size_t row, const char* oid) const {
    const Value* cell = Cell(row, oid);
    if (cell == nullptr || cell->kind != Value::Kind::kNumber) return std::nullopt;
    return cell->number;
  }
  // The row's hrDeviceIndex and its own index, from its instance ("1.4");
  // without one, no device and the row counted from 1.
  std::pair<std::string, std::string> Indexes(size_t row) const {
    std::string instance = row < table_->rows.size() ? table_->rows[row].instance : "";
    size_t dot = instance.find('.');
    if (instance.empty()) return {"", std::to_string(row + 1)};
    if (dot == std::string::npos) return {instance, ""};
    return {instance.substr(0, dot), instance.substr(dot + 1)};
  }
  std::string Text(size_t row, const char* oid) const {
    const Value* cell = Cell(row, oid);
    if (cell == nullptr || cell->empty()) return "";
    return cell->kind == Value::Kind::kNumber ? std::to_string(cell->number) : cell->text;
  }
  // The value's label, else its number; "" when the row has no value.
  std::string Label(size_t row, const char* oid, const LabelTable& labels) const {
    std::optional<int64_t> number = Number(row, oid);
    if (!number) return Text(row, oid);
    const std::string* name = labels.EnumName(oid, *number);
    return name != nullptr ? *name : std::to_string(*number);
  }

 private:
  const ElementNode* table_ = nullptr;
  std::map<std::string, size_t, std::less<>> index_;
};

void CollectStatus(const std::map<std::string, Column, std::less<>>& columns,
                   const LabelTable& labels, PrinterStatus* status) {
  Rows devices(columns, {kHrDeviceType, kHrDeviceStatus});
  std::vector<std::string> printerDevices;
  for (size_t r = 0; r < devices.count(); ++r) {
    auto [device, counted] = devices.Indexes(r);
    DeviceEntry entry{device.empty() ? counted : device, devices.Number(r, kHrDeviceStatus),
                      devices.Text(r, kHrDeviceType) == kHrDevicePrinter,
                      devices.Label(r, kHrDeviceStatus, labels)};
    if (entry.isPrinter) printerDevices.push_back(entry.index);
    status->devices.push_back(std::move(entry));
  }

  Rows printers(columns, {kHrPrinterStatus, kHrPrinterDetectedErrorState});
  for (size_t r = 0; r < printers.count(); ++r) {
    PrinterEntry entry;
    // Without its instance, the k-th printer is the k-th device of type
    // printer: the table has a row for each, in the order of their index.
    entry.deviceIndex = printers.Indexes(r).first;
    if (entry.deviceIndex.empty() && r < printerDevices.size())
      entry.deviceIndex = printerDevices[r];
    entry.status = printers.Number(r, kHrPrinterStatus);
    entry.statusName = printers.Label(r, kHrPrinterStatus, labels);
    entry.errorBits = BitsSet(printers.Text(r, kHrPrinterDetectedErrorState));
    for (int bit : entry.errorBits) {
      const std::string* name = labels.BitName(kHrPrinterDetectedErrorState, bit);
      entry.errorNames.push_back(name != nullptr ? *name : "bit" + std::to_string(bit));
    }
    status->printers.push_back(std::move(entry));
  }

  // A supply names its colorant by prtMarkerColorantIndex, on its device.
  Rows colorants(columns, {kColorantValue});
  std::map<std::pair<std::string, std::string>, std::string> colorantNames;
  for (size_t r = 0; r < colorants.count(); ++r)
    colorantNames[colorants.Indexes(r)] = colorants.Text(r, kColorantValue);
  Rows supplies(columns, {kSuppliesColorantIndex, kSuppliesType, kSuppliesDescription,
                          kSuppliesUnit, kSuppliesMaxCapacity, kSuppliesLevel});
  for (size_t r = 0; r < supplies.count(); ++r) {
    SupplyEntry entry;
    std::tie(entry.deviceIndex, entry.index) = supplies.Indexes(r);
    entry.level = supplies.Number(r, kSuppliesLevel);
    entry.maxCapacity = supplies.Number(r, kSuppliesMaxCapacity);
    entry.description = supplies.Text(r, kSuppliesDescription);
    entry.type = supplies.Label(r, kSuppliesType, labels);
    entry.unit = supplies.Label(r, kSuppliesUnit, labels);
    std::optional<int64_t> colorant = supplies.Number(r, kSuppliesColorantIndex);
    if (colorant && *colorant > 0) {
      auto found = colorantNames.find({entry.deviceIndex, std::to_string(*colorant)});
      if (found != colorantNames.end()) entry.colorant = found->second;
    }
    status->supplies.push_back(std::move(entry));
  }

  Rows trays(columns, {kInputMaxCapacity, kInputCurrentLevel, kInputMediaName, kInputName});
  for (size_t r = 0; r < trays.count(); ++r) {
    auto [device, index] = trays.Indexes(r);
    status->trays.push_back({device, index, trays.Number(r, kInputCurrentLevel),
                             trays.Number(r, kInputMaxCapacity), trays.Text(r, kInputName),
                             trays.Text(r, kInputMediaName)});
  }

  Rows alerts(columns, {kAlertSeverityLevel, kAlertGroup, kAlertCode, kAlertDescription});
  for (size_t r = 0; r < alerts.count(); ++r) {
    auto [device, index] = alerts.Indexes(r);
    AlertEntry entry{device,
                     index,
                     alerts.Label(r, kAlertSeverityLevel, labels),
                     alerts.Label(r, kAlertGroup, labels),
                     alerts.Label(r, kAlertCode, labels),
                     alerts.Text(r, kAlertDescription)};
    status->alerts.push_back(std::move(entry));
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes of a hex text ("40 00"); nothing when text is not one.
std::optional<std::string> HexBytes(std::string_view text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); i += 3) {
    if (i + 2 > text.size() || HexDigit(text[i]) < 0 || HexDigit(text[i + 1]) < 0)
      return std::nullopt;
    if (i + 2 < text.size() && text[i + 2] != ' ') return std::nullopt;
    bytes.push_back(static_cast<char>(HexDigit(text[i]) * 16 + HexDigit(text[i + 1])));
  }
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

// The device's bytes of a UTF-8 text the provider read in the ANSI code page.
std::string AnsiBytes(const std::string& utf8) {
  if (utf8.empty()) return utf8;
  std::vector<WCHAR> wide(utf8.size() + 1);
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                   wide.data(), static_cast<int>(wide.size()));
  if (length <= 0) return utf8;
  std::string bytes(static_cast<size_t>(length) * 2 + 1, '\0');
  int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), length, bytes.data(),
                                 static_cast<int>(bytes.size()), nullptr, nullptr);
  bytes.resize(size > 0 ? static_cast<size_t>(size) : 0);
  return bytes;
}

}  // namespace

std::vector<int> BitsSet(const std::string& value) {
  std::optional<std::string> hex = HexBytes(value);
  std::string bytes = hex ? *hex : AnsiBytes(value);
  std::vector<int> bits;
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    for (int b = 0; b < 8; ++b) {
      if (byte & (0x80 >> b)) bits.push_back(static_cast<int>(i) * 8 + b);
    }
  }
  return bits;
}

PrinterStatus ReadPrinterStatus(ElementNode* root, host::SettingsParent* settings,
                                const LabelTable& labels, const StatusReadLimits& limits) {
  PrinterStatus status;
  std::map<std::string, Column, std::less<>> columns;
  std::map<std::string, ElementNode*, std::less<>> scalars;
  std::vector<ElementNode*> toRead;  // the groups of the system scalars, then the tables
  FindColumns(root, &columns, &scalars, &toRead);
  std::vector<ElementNode*> tables;
  for (const char* oid : kStatusColumns) {
    auto found = columns.find(oid);
    if (found == columns.end()) continue;
    if (std::find(tables.begin(), tables.end(), found->second.table) == tables.end()) {
      tables.push_back(found->second.table);
    }
  }
  toRead.insert(toRead.end(), tables.begin(), tables.end());
  size_t scalarCount = 0;
  for (const ElementNode* node : toRead) scalarCount += CountScalars(*node);
  // A device that has not answered yet is asked for one scalar first, as
  // `orvalink read` asks it (TreeReader::SetProbe), but as a read of its
  // own, with its own share of the time left; when that gets no answer the
  // device counts as silent and nothing more is asked: a silent printer
  // costs one exchange, and a group or a table read of a device that
  // answers nothing would cost one for each of its objects.
  ElementNode* probe = FirstScalar(*root);
  if (probe != nullptr && !toRead.empty() && toRead.front()->type != DSE_SCALAR) {
    toRead.insert(toRead.begin(), probe);
  } else {
    probe = nullptr;
  }
  TreeReader reader(scalarCount, nullptr);
  status.complete = true;
  bool counted = !toRead.empty();
  for (ElementNode* node : toRead) {
    if (!FitToDeadline(limits, settings)) {
      status.complete = false;
      break;
    }
    bool answered = reader.Read(node) && (node != probe || reader.answered());
    counted = counted && host::ExchangeOf(node->element()).has_value();
    if (!answered) {
      status.complete = false;
      status.failure = reader.failure();
      break;
    }
  }
  if (counted) status.requests = reader.exchanges().requests;
  status.answered = reader.answered();
  status.exchanges = reader.exchanges();
  status.unanswered = reader.unanswered();
  if (!status.answered) status.failure = reader.failure();
  status.tally = TallyOf(reader, status.complete, toRead.size());
  if (!status.answered) return status;
  auto text = [&](const char* oid) {
    auto found = scalars.find(oid);
    return found == scalars.end() || found->second->value.kind != Value::Kind::kText
               ? std::string()
               : found->second->value.text;
  };
  status.system.description = text(kSysDescr);
  status.system.name = text(kSysName);
  status.system.location = text(kSysLocation);
  if (auto found = scalars.find(kSysUpTime);
      found != scalars.end() && found->second->value.kind == Value::Kind::kNumber) {
    status.system.uptime = found->second->value.number;
  }
  CollectStatus(columns, labels, &status);
  return status;
}

PrinterStatus ReadPrinterStatus(Device* tree, const LabelTable& labels,
                                const StatusReadLimits& limits) {
  return ReadPrinterStatus(&tree->root, tree->settings.get(), labels, limits);
}

}  // namespace orvalink::cli
