// The client against snmpsimd: a recording written here with every value
// type, sets kept by the agent, and the recordings of real printers walked
// whole and compared value by value with their files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "agents/recordings.h"
#include "agents/shared_agent.h"
#include "agents/snmpsim_agent.h"
#include "snmp_client/snmp.h"

namespace {

using namespace snmp_client;
namespace fs = std::filesystem;

const std::string kRecording = ORVALINK_SOURCE_DIR "/tests/data/snmp_client/printer.snmprec";
const std::string kRealRecordings = agents::RecordingFolder();

// The agent's one community serves for reading and writing, so the same kind of target does for
// the walks, the gets and the set.
CTarget TargetFor(const agents::SnmpsimAgent& agent, SnmpVersion version) {
  CTarget target(GenAddress(agent.address().c_str()));
  target.set_readcommunity(OctetStr(agent.community().c_str()));
  target.set_writecommunity(OctetStr(agent.community().c_str()));
  target.set_version(version);
  target.set_timeout(200);
  return target;
}

// One "OID|TAG|VALUE" line of a recording.
struct Line {
  std::string oid;
  std::string tag;
  std::string value;
};

std::vector<Line> ReadRecording(const std::string& path) {
  std::vector<Line> lines;
  std::ifstream in(path);
  std::string text;
  while (std::getline(in, text)) {
    // getline removes the LF but not the CR of a CRLF file; left in place, it would become the
    // last byte of the value and fail the comparison.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    size_t first = text.find('|');
    // Without a first bar, second is npos too, so the one check below drops blank lines and lines
    // with too few fields.
    size_t second = first == std::string::npos ? first : text.find('|', first + 1);
    if (second == std::string::npos) continue;
    std::string tag = text.substr(first + 1, second - first - 1);
    std::string value = text.substr(second + 1);
    if (tag.find(":writecache") != std::string::npos && value.rfind("value=", 0) == 0) {
      value = value.substr(6);  // "4:writecache|value=x" serves the 4 x
    }
    // "4:writecache" becomes "4". Without a colon the length is npos and the whole tag stays, so
    // "4x" keeps the x that Matches looks for.
    tag = tag.substr(0, tag.find(':'));
    lines.push_back({text.substr(0, first), tag, value});
  }
  return lines;
}

// Takes two digits at a time: "4A6f" gives the two bytes of "Jo". An odd last digit is ignored,
// and a pair without a hex digit makes std::stoi throw.
std::string HexToBytes(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// Whether |vb| holds what the recording's |line| says, in the client's terms.
::testing::AssertionResult Matches(const Vb& vb, const Line& line) {
  auto fail = [&](const std::string& why) {
    return ::testing::AssertionFailure()
           << line.oid << "|" << line.tag << "|" << line.value << ": " << why << " (got syntax "
           << vb.get_syntax() << ", "
           << (vb.get_printable_value() ? vb.get_printable_value() : "no value") << ")";
  };
  if (vb.get_printable_oid() != line.oid) return fail("another OID");
  const std::string& tag = line.tag;
  const bool hex = !tag.empty() && tag.back() == 'x';  // "4x": the value in hex
  // std::stoul stops at the first character that is not a digit, so "4x" gives 4. The tags are the
  // ASN.1 type numbers, which is why the result can be compared with the syntax directly.
  const uint32_t want = static_cast<uint32_t>(std::stoul(tag));
  if (vb.get_syntax() != want) return fail("another type");
  switch (want) {
    case kSyntaxOctets:
    case kSyntaxOpaque: {
      OctetStr value;
      // An Opaque is read through its own class and then wrapped in an OctetStr, so that one
      // comparison of bytes below serves both types.
      if (want == kSyntaxOpaque) {
        OpaqueStr opaque;
        if (vb.get_value(opaque) != kSnmpSuccess) return fail("no Opaque");
        value = OctetStr(opaque.bytes());
      } else if (vb.get_value(value) != kSnmpSuccess) {
        return fail("no octets");
      }
      const std::string bytes = hex ? HexToBytes(line.value) : line.value;
      // The raw bytes are compared, not the printable value, because binary octets print as hex
      // pairs and would not equal the recorded text.
      return value.bytes() == bytes ? ::testing::AssertionSuccess() : fail("other bytes");
    }
    case kSyntaxIpAddress: {
      std::string text = line.value;
      if (hex) {
        const std::string b = HexToBytes(line.value);
        if (b.size() != 4) return fail("bad recording");
        text = std::to_string(uint8_t(b[0])) + "." + std::to_string(uint8_t(b[1])) + "." +
               std::to_string(uint8_t(b[2])) + "." + std::to_string(uint8_t(b[3]));
      }
      return text == vb.get_printable_value() ? ::testing::AssertionSuccess()
                                              : fail("other address");
    }
    default:
      // INTEGER, OID and the unsigned kinds print as the recording writes them.
      return line.value == vb.get_printable_value() ? ::testing::AssertionSuccess()
                                                    : fail("other value");
  }
}

// Walks the whole tree with get-next; stops at the end of the view (v1
// noSuchName, v2c endOfMibView) and returns the bindings. |endStatus| is the
// status that ended the walk.
std::vector<Vb> WalkAll(Snmp& session, const CTarget& target, int& endStatus) {
  std::vector<Vb> walked;
  Pdu pdu;
  pdu += Vb(Oid("1.3"));
  Oid last("1.3");
  for (;;) {
    endStatus = session.get_next(pdu, target);
    // An error status inside a reply ends the walk too but leaves endStatus at the result of the
    // exchange. So a v1 walk that reaches its end still reports success, and a lost reply does
    // not.
    if (endStatus != kSnmpSuccess || pdu.get_error_status() != 0) break;
    Vb vb;
    pdu.get_vb(vb, 0);
    // Each OID has to be greater than the one before. An agent that repeated an object or went
    // back would otherwise keep this loop running for ever.
    if (vb.get_syntax() == kSyntaxEndOfMibView || vb.get_oid().compare(last) <= 0) break;
    last = vb.get_oid();
    walked.push_back(vb);
    // The binding just read is the next request: get-next answers with the object that follows its
    // OID.
    pdu.set_vb(vb, 0);
  }
  return walked;
}

// One agent serves all tests of the suite, while each test opens its own session; without a
// running agent the tests are skipped. A set stays in the shared agent, so the test that writes is
// defined after the walk that compares with the file.
class SnmpsimTest : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { agent_.Stop(); }
  void SetUp() override {
    if (!agent_->running()) GTEST_SKIP() << agent_->error();
    int status = -100;
    session_ = std::make_unique<Snmp>(status);
    ASSERT_EQ(status, kSnmpSuccess);
  }

  static inline agents::SharedAgent<agents::SnmpsimAgent> agent_{[] {
    return std::make_unique<agents::SnmpsimAgent>("demo", agents::ReadTextFile(kRecording));
  }};
  std::unique_ptr<Snmp> session_;
};

TEST_F(SnmpsimTest, AWalkReturnsEveryRecordedValue) {
  // SNMPv1 cannot carry the Counter64; SNMPv2c returns it too.
  for (SnmpVersion version : {version1, version2c}) {
    SCOPED_TRACE(version == version1 ? "SNMPv1" : "SNMPv2c");
    int endStatus = 0;
    std::vector<Vb> walked = WalkAll(*session_, TargetFor(*agent_, version), endStatus);
    EXPECT_EQ(endStatus, kSnmpSuccess);
    std::vector<Line> lines = ReadRecording(kRecording);
    // A walk returns objects in OID order, whatever the order of the file. Comparing as Oid is
    // numeric by component: 1.3.10 comes after 1.3.9, where plain strings would put it first.
    std::sort(lines.begin(), lines.end(),
              [](const Line& a, const Line& b) { return Oid(a.oid) < Oid(b.oid); });
    if (version == version1) {
      // 70 is the tag of Counter64, so these lines have no counterpart in the v1 walk.
      std::erase_if(lines, [](const Line& l) { return l.tag == "70"; });
    }
    // The sizes must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(walked.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(Matches(walked[i], lines[i]));
  }
}

TEST_F(SnmpsimTest, DateAndTimeAndUnsignedValuesReadAsTheProviderNeedsThem) {
  Pdu pdu;
  pdu += Vb(Oid("1.3.6.1.2.1.25.1.2.0"));
  pdu += Vb(Oid("1.3.6.1.2.1.2.2.1.10.1"));
  pdu += Vb(Oid("1.3.6.1.2.1.1.3.0"));
  pdu += Vb(Oid("1.3.6.1.2.1.1.6.0"));
  ASSERT_EQ(session_->get(pdu, TargetFor(*agent_, version1)), kSnmpSuccess);
  ASSERT_EQ(pdu.get_error_status(), 0);
  // Eleven octets of a DateAndTime, most of them control bytes, so the client prints hex pairs;
  // the location below, with just a line feed in it, stays text.
  EXPECT_STREQ(pdu[0].get_printable_value(), "07 EA 0C 12 0A 1E 2D 00 2B 01 00");
  Counter32 counter;
  ASSERT_EQ(pdu[1].get_value(counter), kSnmpSuccess);
  // The recorded counter is 4294967295, all 32 bits set, which is -1 as a signed number.
  EXPECT_EQ(static_cast<int32_t>(counter.value()), -1);  // the bit pattern the provider keeps
  TimeTicks ticks;
  ASSERT_EQ(pdu[2].get_value(ticks), kSnmpSuccess);
  // TimeTicks count hundredths of a second: 360000 is one hour.
  EXPECT_EQ(ticks.value(), 360000u);
  EXPECT_STREQ(pdu[3].get_printable_value(), "Floor 2\nRoom 1");  // LF is text
}

TEST_F(SnmpsimTest, SetsOnWritableObjectsAreKept) {
  Vb vb{Oid("1.3.6.1.2.1.1.5.0")};
  vb.set_value(OctetStr("renamed-by-test"));
  Pdu pdu;
  pdu += vb;
  ASSERT_EQ(session_->set(pdu, TargetFor(*agent_, version1)), kSnmpSuccess);
  EXPECT_EQ(pdu.get_error_status(), 0);
  // A fresh Pdu carries no value, so the name read below comes from the agent and not from the
  // binding that was sent.
  Pdu read;
  read += Vb(Oid("1.3.6.1.2.1.1.5.0"));
  ASSERT_EQ(session_->get(read, TargetFor(*agent_, version1)), kSnmpSuccess);
  EXPECT_STREQ(read[0].get_printable_value(), "renamed-by-test");
}

// The real printers' recordings, with the patched copies where there are.
std::vector<fs::path> RealRecordings() {
  std::vector<fs::path> files;
  std::error_code error;
  // With the error_code overload a folder that cannot be opened gives an empty loop instead of an
  // exception.
  for (const auto& entry : fs::directory_iterator(kRealRecordings, error)) {
    if (entry.path().extension() != ".snmprec") continue;
    // A patched copy replaces the original of the same name. A file that exists in the patched
    // folder alone is not picked up, since the loop does not descend into subfolders.
    fs::path patched = fs::path(kRealRecordings) / "patched" / entry.path().filename();
    files.push_back(fs::exists(patched) ? patched : entry.path());
  }
  // The order of a directory listing is unspecified; sorting makes runs walk the files in the same
  // order.
  std::sort(files.begin(), files.end());
  return files;
}

TEST(RealPrinters, EveryRecordingWalksWholeAndMatchesItsFile) {
  if (!fs::is_directory(kRealRecordings)) {
    GTEST_SKIP() << "no real-printer recordings at " << kRealRecordings;
  }
  int status = -100;
  Snmp session(status);
  ASSERT_EQ(status, kSnmpSuccess);
  for (const fs::path& file : RealRecordings()) {
    SCOPED_TRACE(file.string());
    auto agent = agents::SnmpsimAgent::FromFile("harbor", file.string());
    // Skipping returns from the test body, as a failed ASSERT does, so the files after this one
    // are not walked.
    if (!agent->running()) GTEST_SKIP() << agent->error();
    std::vector<Line> lines = ReadRecording(file.string());
    std::sort(lines.begin(), lines.end(),
              [](const Line& a, const Line& b) { return Oid(a.oid) < Oid(b.oid); });
    int endStatus = 0;
    std::vector<Vb> walked = WalkAll(session, TargetFor(*agent, version2c), endStatus);
    EXPECT_EQ(endStatus, kSnmpSuccess);
    ASSERT_EQ(walked.size(), lines.size());
    // Five mismatches end the comparison of one file, so a recording that differs throughout does
    // not flood the output; the next file starts again from zero.
    int mismatches = 0;
    for (size_t i = 0; i < lines.size() && mismatches < 5; ++i) {
      auto match = Matches(walked[i], lines[i]);
      EXPECT_TRUE(match);
      if (!match) ++mismatches;
    }
    std::printf("%s: %zu objects walked\n", file.filename().string().c_str(), walked.size());
  }
}

}  // namespace
