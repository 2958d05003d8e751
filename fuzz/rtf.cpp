// The readme's rich-text reader: any bytes give HTML, within bounds.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "files/RtfText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string html = kv::RtfToHtml(std::string_view(reinterpret_cast<const char*>(data), size));
  // Every input byte gives at most one escaped character (a tab: four blanks as entities).
  if (html.size() > 64 + 24 * size) std::abort();
  return 0;
}
