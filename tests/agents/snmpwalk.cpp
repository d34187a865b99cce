// net-snmp's snmpwalk run for a test; see snmpwalk.h.
#include "agents/snmpwalk.h"

#include <chrono>
#include <sstream>

#include "agents/child_process.h"
#include "agents/temp_dir.h"

namespace agents {
namespace {

// A value as -Oq prints it, without the marks of its type.
std::string Normalised(const std::string& text) {
  // The closing quote is left out by the loop's bound, so a value of two quotes alone gives an
  // empty string.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    std::string out;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
      // A backslash is dropped and the character after it taken as it stands, so a\"b becomes a"b.
      // One right before the closing quote has nothing to escape and is kept.
      if (text[i] == '\\' && i + 2 < text.size()) ++i;
      out += text[i];
    }
    return out;
  }
  // An OID value such as .1.3.6.1.4 becomes 1.3.6.1.4, the form the map's keys have too.
  if (!text.empty() && text.front() == '.') return text.substr(1);
  return text;
}

}  // namespace

std::map<std::string, std::string> SnmpwalkV1(const std::string& address,
                                              const std::string& community, const std::string& root,
                                              std::string* error) {
  std::map<std::string, std::string> values;
  std::string why = WhyAgentCannotRun("snmpwalk", "snmp");
  TempDir dir("snmpwalk");
  const std::string output = dir.path() + "/walk.txt";
  ChildProcess walk;
  int status = 0;
  // The checks run in order and stop at the first failure: nothing is started when snmpwalk cannot
  // run, and the wait follows a successful start alone. A walk that ends without printing a value
  // is caught by the empty map below.
  if (why.empty() &&
      (!walk.Start({"snmpwalk", "-v1", "-On", "-Oq", "-Ot", "-Oe", "-c", community, address, root},
                   {{"MIBS", ""}}, AgentPath(output)) ||
       !walk.WaitForExit(std::chrono::seconds(60), &status))) {
    why = "snmpwalk did not run to its end: " + walk.error();
  }
  if (why.empty()) {
    std::istringstream listing(ReadTextFile(output));
    for (std::string line; std::getline(listing, line);) {
      while (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t space = line.find(' ');
      if (line.empty() || line[0] != '.' || space == std::string::npos) continue;
      // The line .1.3.6.1.2.1.1.5.0 "printer" is stored as 1.3.6.1.2.1.1.5.0 with the value
      // printer; the length space - 1 allows for the dot skipped in front.
      values[line.substr(1, space - 1)] = Normalised(line.substr(space + 1));
    }
    if (values.empty()) why = "snmpwalk printed nothing below " + root;
  }
  if (error != nullptr) *error = why;
  return values;
}

}  // namespace agents
