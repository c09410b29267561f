// The hive's text form against arbitrary bytes: parsing never fails, and whatever it made of the
// bytes is written out in a form that reads back to exactly the same document.

#include "platform/hive_format.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace corvane8;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const HiveDocument doc = parseHive(input);

  const std::string text = formatHive(doc);
  const HiveDocument again = parseHive(text);
  if (!again.lossless || again.sections != doc.sections) std::abort();
  if (formatHive(again) != text) std::abort();

  // Look-ups, and key creation on what was parsed, must hold up too.
  HiveDocument grown = doc;
  std::size_t checked = 0;
  for (const HiveSection& s : doc.sections) {
    if (++checked > 64) break;  // each step scans every section
    if (!hiveKeyExists(doc, s.key) || findHiveSection(doc, s.key) != &s) std::abort();
    for (const HiveEntry& e : s.values) {
      const HiveValue* v = findHiveValue(s, e.name);
      if (!v || !(*v == e.value)) std::abort();
    }
    bool added = false;
    const std::size_t at = ensureHiveKey(grown, s.key, added);
    if (!asciiIEquals(grown.sections[at].key, s.key)) std::abort();
    for (std::size_t cut = s.key.find('\\'); cut != std::string::npos;
         cut = s.key.find('\\', cut + 1)) {
      const std::string_view parent = std::string_view(s.key).substr(0, cut);
      if (parent.find('\\') != std::string_view::npos && !findHiveSection(grown, parent))
        std::abort();
    }
  }
  bool changed = false;
  const std::size_t at =
      ensureHiveKey(grown, "HKEY_CURRENT_USER\\Software\\Corvane8\\Fuzz", changed);
  setHiveValue(grown.sections[at], "v", HiveValue::text(std::string(input.substr(0, 64))));
  const HiveDocument grownAgain = parseHive(formatHive(grown));
  if (!grownAgain.lossless || grownAgain.sections != grown.sections) std::abort();
  return 0;
}
