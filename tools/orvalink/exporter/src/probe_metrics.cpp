/*
 * Builds the text of one probe's answer by collecting gauges into families and serializing them at
 * the end. ProbeMetricsText first adds the series about the probe itself, then, if the printer
 * answered, either the printer's status or a module's samples, never both. All of them go through
 * Families::Add, which cleans the label values and groups series by name. The set is built anew
 * for each call, so a condition that has cleared simply has no series in the next answer.
 */
#include "probe_metrics.h"

#include <prometheus/metric_family.h>
#include <prometheus/text_serializer.h>

#include <vector>

namespace orvalink::exporter {
namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;

// The families of one probe, each added once and filled as the status is
// walked; a family without a series is left out.
class Families {
 public:
  // The text format wants all series of a name together, while the walk over supplies and trays
  // alternates between names; looking the family up by name brings them together. The help text of
  // the first call stays. The pointer holds only until the next new family, which may move the
  // vector's contents, so Add uses it at once.
  MetricFamily* Family(const std::string& name, const std::string& help) {
    for (MetricFamily& family : families_) {
      if (family.name == name) return &family;
    }
    families_.push_back({name, help, prometheus::MetricType::Gauge, {}});
    return &families_.back();
  }

  void Add(const std::string& name, const std::string& help, double value,
           std::vector<ClientMetric::Label> labels = {}) {
    ClientMetric metric;
    // Cleaning here covers printer and module series alike, so callers pass the device's text as
    // it came. Only values are changed, not label names.
    for (ClientMetric::Label& label : labels) label.value = LabelText(label.value);
    metric.label = std::move(labels);
    metric.gauge.value = value;
    Family(name, help)->metric.push_back(std::move(metric));
  }

  std::string Text() const {
    std::vector<MetricFamily> filled;
    for (const MetricFamily& family : families_) {
      if (!family.metric.empty()) filled.push_back(family);
    }
    return prometheus::TextSerializer().Serialize(filled);
  }

 private:
  std::vector<MetricFamily> families_;
};

// Adds the status tables' series. A value the printer did not give is an empty optional and yields
// no series, rather than a 0 that would read as a real level or state. Negative codes are passed
// on as they are, as the help texts explain.
void AddPrinter(const cli::PrinterStatus& status, Families* out) {
  for (const cli::DeviceEntry& device : status.devices) {
    if (!device.isPrinter || !device.status) continue;
    out->Add("orvalink_device_status",
             "hrDeviceStatus of the printer's device: 1 unknown, 2 running, 3 warning, 4 testing, "
             "5 down",
             static_cast<double>(*device.status), {{"hr_device_index", device.index}});
  }
  for (const cli::PrinterEntry& printer : status.printers) {
    if (printer.status) {
      out->Add("orvalink_printer_status",
               "hrPrinterStatus: 1 other, 2 unknown, 3 idle, 4 printing, 5 warmup",
               static_cast<double>(*printer.status), {{"hr_device_index", printer.deviceIndex}});
    }
    // One series for each condition present; a printer without errors has none of this name.
    for (const std::string& error : printer.errorNames) {
      out->Add("orvalink_printer_error",
               "1 for each error condition the printer detects (hrPrinterDetectedErrorState)", 1,
               {{"hr_device_index", printer.deviceIndex}, {"error", error}});
    }
  }
  for (const cli::SupplyEntry& supply : status.supplies) {
    // The level, capacity and ratio of a supply carry the same labels, so a query can match them
    // with one another.
    std::vector<ClientMetric::Label> labels = {{"hr_device_index", supply.deviceIndex},
                                               {"supply", supply.index},
                                               {"description", supply.description},
                                               {"colorant", supply.colorant},
                                               {"type", supply.type},
                                               {"unit", supply.unit}};
    if (supply.level) {
      out->Add(
          "orvalink_supply_level",
          "prtMarkerSuppliesLevel in the supply's unit; -1 other, -2 unknown, -3 some remaining",
          static_cast<double>(*supply.level), labels);
    }
    if (supply.maxCapacity) {
      out->Add("orvalink_supply_max_capacity",
               "prtMarkerSuppliesMaxCapacity in the supply's unit; -1 other, -2 unknown",
               static_cast<double>(*supply.maxCapacity), labels);
    }
    // An empty supply is 0 whatever its capacity, so that an alert on a low
    // ratio fires for it too.
    const bool empty = supply.level && *supply.level == 0;
    // Level 30 of 120 gives 0.25. Level -3 gives no ratio, since it is a code and not an amount,
    // and neither does level 5 with capacity -2. Level 0 with capacity -2 gives 0. Requiring a
    // capacity above 0 also rules out a division by zero.
    if (empty ||
        (supply.level && supply.maxCapacity && *supply.level >= 0 && *supply.maxCapacity > 0)) {
      out->Add("orvalink_supply_level_ratio",
               "Supply level over its maximum capacity, where both are known; 0 when empty",
               empty
                   ? 0.0
                   : static_cast<double>(*supply.level) / static_cast<double>(*supply.maxCapacity),
               labels);
    }
  }
  for (const cli::TrayEntry& tray : status.trays) {
    std::vector<ClientMetric::Label> labels = {{"hr_device_index", tray.deviceIndex},
                                               {"tray", tray.index},
                                               {"name", tray.name},
                                               {"media", tray.mediaName}};
    if (tray.level) {
      out->Add("orvalink_tray_level",
               "prtInputCurrentLevel; -1 other, -2 unknown, -3 at least one unit",
               static_cast<double>(*tray.level), labels);
    }
    if (tray.maxCapacity) {
      out->Add("orvalink_tray_max_capacity", "prtInputMaxCapacity; -1 other, -2 unknown",
               static_cast<double>(*tray.maxCapacity), labels);
    }
  }
  // The index label keeps apart alerts of one device that agree in everything else.
  for (const cli::AlertEntry& alert : status.alerts) {
    out->Add("orvalink_alert", "1 for each alert in the printer's alert table (prtAlertTable)", 1,
             {{"hr_device_index", alert.deviceIndex},
              {"alert", alert.index},
              {"severity", alert.severity},
              {"group", alert.group},
              {"code", alert.code},
              {"description", alert.description}});
  }
}

}  // namespace

std::string LabelText(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Where char is signed, the bytes of UTF-8 text above 0x7F are negative and would pass the
    // test for less than 0x20; the cast keeps accented letters from being blanked.
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = ' ';
  }
  // A tab, "Tray 1" and a CRLF become one blank, the text and two blanks: first is 1, the last
  // non-blank is at 6, and 6 - 1 + 1 = 6 characters remain. Blanks inside the text stay. Text of
  // blanks alone returns early, as there is no first position to cut from.
  size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

std::string ProbeMetricsText(const ProbeOutcome& outcome) {
  Families families;
  // A probe that ran out of time counts as down even if some values had arrived. Otherwise the
  // flag that decides depends on the kind of probe: the module's own for a module, the status's
  // for a printer.
  bool up = outcome.finished && (outcome.module ? outcome.moduleAnswered : outcome.status.answered);
  families.Add("orvalink_up", "1 when the printer answered SNMP within the probe's time, else 0",
               up ? 1 : 0);
  families.Add("orvalink_probe_duration_seconds", "How long the probe took",
               outcome.duration.count());
  // Without a count from the provider there is no series, as 0 would claim that nothing was sent.
  if (outcome.requests) {
    families.Add("orvalink_probe_requests", "SNMP requests the probe sent",
                 static_cast<double>(*outcome.requests));
  }
  // The value is a constant 1 and the label carries the result. An unfinished probe has no result
  // to name, so this series is absent.
  if (outcome.finished) {
    families.Add("orvalink_probe_outcome",
                 "1 for what the probe's read came to: complete, partial, stopped, silent, "
                 "snmpv1_only, unusable_replies, unreachable, no_provider or refused",
                 1, {{"outcome", cli::ReadOutcomeName(outcome.read.kind)}});
  }
  if (up && !outcome.module) AddPrinter(outcome.status, &families);
  if (up && outcome.module) {
    // Samples arrive node by node and, for tables, row by row; those with the same name meet again
    // in one family.
    for (const Sample& sample : outcome.samples) {
      std::vector<ClientMetric::Label> labels;
      for (const auto& [name, value] : sample.labels) labels.push_back({name, value});
      families.Add(sample.name, sample.help, sample.value, std::move(labels));
    }
  }
  return families.Text();
}

}  // namespace orvalink::exporter
