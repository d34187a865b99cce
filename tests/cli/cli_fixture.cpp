#include "cli_fixture.h"

namespace cli_test {

const std::string kDemoRecording = ORVALINK_SOURCE_DIR "/tests/data/demo/harbor.snmprec";

const Json* Member(const Json& json, const char* key) {
  if (!json.is_object()) return nullptr;
  auto found = json.find(key);
  return found == json.end() ? nullptr : &*found;
}

const Json* FindElement(const Json& node, int id) {
  if (const Json* nodeId = Member(node, "id"); nodeId != nullptr && *nodeId == id) return &node;
  for (const char* list : {"elements", "children"}) {
    if (const Json* items = Member(node, list)) {
      for (const Json& child : *items) {
        if (const Json* found = FindElement(child, id)) return found;
      }
    }
  }
  return nullptr;
}

std::vector<Json> Column(const Json& table, const std::string& name) {
  std::vector<Json> values;
  if (const Json* rows = Member(table, "rows")) {
    for (const Json& row : *rows) values.push_back(row.value(name, Json()));
  }
  return values;
}

Json ParseOrFail(const std::string& text) {
  Json json = Json::parse(text, nullptr, false);
  EXPECT_FALSE(json.is_discarded()) << text.substr(0, 2000);
  return json;
}

void DemoPrinterTest::SetUp() {
  if (!agent_->running()) GTEST_SKIP() << "snmpsimd does not run here: " << agent_->error();
}

std::vector<std::string> DemoPrinterTest::Device(std::vector<std::string> args) {
  args.insert(args.begin() + 1, {"--device", agent_->address(), "--community", "harbor"});
  return args;
}

}  // namespace cli_test
