// PrinterStatus: what an administrator watches on a printer, read through
// the provider: the system group's description, name, location and uptime,
// each device's hrDeviceStatus, each printer's hrPrinterStatus
// and detected error bits, the marker supplies with their levels, the input
// trays, and the alerts in the printer's alert table.
//
// The elements are found in the tree by the OIDs of their objects
// (HOST-RESOURCES-MIB, RFC 2790; Printer-MIB, RFC 3805), wherever the map
// files place them and whatever ids they give them; an object the map files
// lack is not read. What the status needs is read as `orvalink read` of
// the same elements reads it, in the same requests: the group that holds
// the system scalars in one GetValue, and each table that holds a column
// the status needs whole, its columns in lockstep (GetNext, or GetBulk
// with repetitions sized to its columns); a device that has not answered
// yet is first asked for one scalar, so a silent one costs one exchange.
// A read never runs past its deadline: before each element's read the
// per-try timeout and the retries are cut to fit the time left, and when
// none is left the rest is not read. Enumerations are named from the
// labels files.
//
// ReadPrinterStatus runs on the thread that opened the tree; the result is
// plain data.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "contract/dse_interfaces.h"
#include "device/read_outcome.h"
#include "host/settings_parent.h"

namespace orvalink::cli {

class LabelTable;
struct Device;
struct ElementNode;

// One row of hrDeviceTable.
struct DeviceEntry {
  std::string index;  // hrDeviceIndex (the row counted from 1 without an instance)
  std::optional<int64_t>
      status;              // hrDeviceStatus: 1 unknown, 2 running, 3 warning, 4 testing, 5 down
  bool isPrinter = false;  // hrDeviceType is hrDevicePrinter
  std::string statusName;  // hrDeviceStatus's label ("running"), or its number; "" when not read
};

// One row of hrPrinterTable, which has a row for each device of type
// printer (its instance is the device's hrDeviceIndex).
struct PrinterEntry {
  std::string deviceIndex;        // hrDeviceIndex of the printer's device
  std::optional<int64_t> status;  // hrPrinterStatus
  std::vector<int>
      errorBits;  // hrPrinterDetectedErrorState: the bits set, 0 the first byte's highest
  std::vector<std::string> errorNames;  // beside errorBits: each bit's label, or "bitN"
  std::string statusName;  // hrPrinterStatus's label ("idle"), or its number; "" when not read
};

// The Printer-MIB's tables are indexed by hrDeviceIndex and the row's own
// index; where the provider gives no row instance, the device is "" and the
// index counts the rows from 1.

// One row of prtMarkerSuppliesTable.
struct SupplyEntry {
  std::string deviceIndex;       // hrDeviceIndex
  std::string index;             // prtMarkerSuppliesIndex
  std::optional<int64_t> level;  // prtMarkerSuppliesLevel; -1 other, -2 unknown, -3 some remaining
  std::optional<int64_t> maxCapacity;  // prtMarkerSuppliesMaxCapacity; -1 other, -2 unknown
  std::string description;             // prtMarkerSuppliesDescription
  std::string type;                    // prtMarkerSuppliesType's label ("toner"), or its number
  std::string unit;      // prtMarkerSuppliesSupplyUnit's label ("percent"), or its number
  std::string colorant;  // prtMarkerColorantValue of the supply's colorant; "" for none
};

// One row of prtInputTable.
struct TrayEntry {
  std::string deviceIndex;             // hrDeviceIndex
  std::string index;                   // prtInputIndex
  std::optional<int64_t> level;        // prtInputCurrentLevel; -2 unknown, -3 at least one sheet
  std::optional<int64_t> maxCapacity;  // prtInputMaxCapacity
  std::string name;                    // prtInputName
  std::string mediaName;               // prtInputMediaName
};

// One row of prtAlertTable.
struct AlertEntry {
  std::string deviceIndex;  // hrDeviceIndex
  std::string index;        // prtAlertIndex
  std::string severity;     // prtAlertSeverityLevel's label ("critical")
  std::string group;        // prtAlertGroup's label ("input")
  std::string code;         // prtAlertCode's label ("jam")
  std::string description;  // prtAlertDescription
};

// The system group (RFC 3418).
struct SystemEntry {
  std::string description;        // sysDescr
  std::string name;               // sysName
  std::string location;           // sysLocation
  std::optional<int64_t> uptime;  // sysUpTime, hundredths of a second
};

struct PrinterStatus {
  bool answered = false;  // the device answered at least one read
  // Every element found was read before the deadline, and the device did
  // not stop answering.
  bool complete = false;
  size_t unanswered = 0;  // elements read that got no answer
  // SNMP requests the read sent, resends counted; nothing where the
  // provider keeps no counts.
  std::optional<int64_t> requests;
  // What the read's exchanges saw on the wire, summed (TreeReader::exchanges).
  DSE_ELEMENT_EXCHANGE exchanges{};
  // The state of the read that found the device silent; DSE_ELEMENT_NO_ERROR
  // when none did.
  DSE_ELEMENT_STATE failure = DSE_ELEMENT_NO_ERROR;
  // How the read went, for its outcome (read_outcome.h).
  ReadTally tally;
  SystemEntry system;
  std::vector<DeviceEntry> devices;
  std::vector<PrinterEntry> printers;
  std::vector<SupplyEntry> supplies;
  std::vector<TrayEntry> trays;
  std::vector<AlertEntry> alerts;
};

// The limits a status read keeps to.
struct StatusReadLimits {
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  int32_t timeout = 100;  // hundredths of a second per try, at most
  int32_t retries = 2;    // at most
};

// Reads the status of the device whose settings the tree below root was
// given, on the calling thread; settings are the tree's, whose timeout and
// retries are cut to fit the deadline. Device text is UTF-8. A device that
// does not answer the first read gives answered false and nothing else.
PrinterStatus ReadPrinterStatus(ElementNode* root, host::SettingsParent* settings,
                                const LabelTable& labels, const StatusReadLimits& limits);
// The same, for a device opened with OpenDeviceFrom.
PrinterStatus ReadPrinterStatus(Device* tree, const LabelTable& labels,
                                const StatusReadLimits& limits);

// The bits set in a BITS value as the provider reads it (hex text, "40 00",
// or the value's bytes as text), 0 being the first byte's highest bit
// (RFC 2578 7.1.4).
std::vector<int> BitsSet(const std::string& value);

}  // namespace orvalink::cli
