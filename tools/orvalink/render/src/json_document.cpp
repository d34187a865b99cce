/*
 * Builds a document's version member and dumps documents to text, where indent -1 means one line.
 */
#include "render/json_document.h"

namespace orvalink::cli {

Json JsonDocument() { return Json{{"outputVersion", kOutputVersion}}; }

std::string JsonText(const Json& document, bool oneLine) {
  return document.dump(oneLine ? -1 : 2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace orvalink::cli
