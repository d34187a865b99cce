// StatusPage: a printer's status (printer_status.h) as the one screen an
// administrator reads at a glance: the device (name, address, description,
// location, uptime, status and the errors it reports by name), its supplies
// with a level bar and percentage, its trays with level and media, and its
// current alerts with their severity; or the same summary as JSON.
//
// Device text is escaped for the terminal. Colour (ANSI SGR) is added only
// when the style asks for it, which the caller does for a terminal without
// NO_COLOR. Pure formatting; any thread.
#pragma once

#include <cstddef>
#include <string>

#include "device/printer_status.h"
#include "render/json_document.h"

namespace orvalink::cli {

struct StatusStyle {
  size_t width = 0;     // the terminal's columns; 0: no limit
  bool colour = false;  // colour the states, the bars and the severities
};

// The status page of the device at address.
std::string StatusText(const std::string& address, const PrinterStatus& status,
                       const StatusStyle& style);

// The same summary as a JSON document (without "module" and "maps").
Json StatusJson(const std::string& address, const PrinterStatus& status);

// The level bar of a percentage: "[##########..........]" of width cells
// between the brackets.
std::string LevelBar(int percent, size_t width);

// Whether colour may be used on stdout: it is a terminal and NO_COLOR is
// unset or empty (no-color.org).
bool UseColour();

}  // namespace orvalink::cli
