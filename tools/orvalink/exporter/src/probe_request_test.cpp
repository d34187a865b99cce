#include "probe_request.h"

#include <gtest/gtest.h>

namespace orvalink::exporter {
namespace {

TEST(ProbeRequestTest, TargetsAreSnmpAddressesOnly) {
  struct Case {
    const char* target;
    bool valid;
  } cases[] = {
      {"192.0.2.10", true},
      {"192.0.2.10:1161", true},
      {"printer-3.example.org", true},
      {"printer:161", true},
      {"[::1]", true},
      {"[::1]:1161", true},
      {"[2001:db8::10]:161", true},
      {"", false},                 // nothing
      {"printer:", false},         // empty port
      {"printer:0", false},        // port 0
      {"printer:65536", false},    // port past 16 bits
      {"printer:+161", false},     // sign
      {"printer:161x", false},     // junk after the port
      {"printer/161", false},      // the address parser's other form is not a URL target
      {"::1", false},              // IPv6 without brackets
      {"[::1", false},             // no closing bracket
      {"[::1]x", false},           // junk after the bracket
      {"[printer]", false},        // a name in brackets
      {"-printer", false},         // label starts with a hyphen
      {"printer.", true},          // an absolute name, for the resolver
      {"a..b", false},             // empty label
      {"print er", false},         // blank
      {"printer\n", false},        // line feed
      {"public@printer", false},   // a community smuggled in
      {"printer:161:162", false},  // two ports
      {"%2e%2e", false},           // percent
      {"0123456789012345678901234567890123456789012345678901234567890.com",
       false},  // 64 characters
  };
  for (const Case& c : cases) {
    std::string address = "unchanged";
    std::string error;
    EXPECT_EQ(ParseProbeTarget(c.target, &address, &error), c.valid)
        << "[" << c.target << "] " << error;
    if (c.valid) {
      EXPECT_EQ(address, c.target);
    } else {
      EXPECT_FALSE(error.empty()) << c.target;
      EXPECT_EQ(address, "unchanged") << c.target;
    }
  }
}

TEST(ProbeRequestTest, BudgetIsTheScrapeTimeoutLessAMargin) {
  using std::chrono::milliseconds;
  struct Case {
    std::optional<std::string_view> header;
    milliseconds budget;
  } cases[] = {
      {std::nullopt, milliseconds(9500)},  // 10 s without the header
      {"10", milliseconds(9500)},         {"4.5", milliseconds(4000)},
      {"1", milliseconds(750)},  // a quarter of a short timeout
      {"0.2", milliseconds(150)},         {"3600", milliseconds(59500)},  // at most 60 s
      {"0", milliseconds(9500)},  // not a timeout: the default
      {"-5", milliseconds(9500)},         {"soon", milliseconds(9500)},
      {"5s", milliseconds(9500)},         {"nan", milliseconds(9500)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProbeBudget(c.header).count(), c.budget.count()) << (c.header ? *c.header : "(none)");
  }
}

TEST(ProbeRequestTest, AParameterNamedTwiceIsFound) {
  struct Case {
    const char* target;
    const char* repeated;
  } cases[] = {
      {"/probe?target=a&auth=b", ""},
      {"/probe", ""},
      {"/probe?", ""},
      {"/probe?target=a&target=b", "target"},
      {"/probe?auth=x&target=a&auth=x", "auth"},  // the same value twice too
      {"/probe?targ%65t=a&target=b", "target"},   // a name spelled with an escape
      {"/probe?target&target", "target"},         // without values
      {"/probe?&&target=a", ""},                  // empty pairs
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RepeatedQueryParameter(c.target), c.repeated) << c.target;
  }
}

}  // namespace
}  // namespace orvalink::exporter
