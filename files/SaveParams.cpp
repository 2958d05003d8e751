/*
 * Helpers for saving: the table of web sharpening presets, a filter that turns any UTF-8 name into
 * ASCII letters, digits, '-' and '_', and the proposed save name, target path and metadata mode
 * derived from the source file and the save parameters.
 */
#include "files/SaveParams.h"

#include <utility>

namespace kv {
namespace {

// Rows are picked by index in WebSharpenRow; row 0 is the fallback.
constexpr SharpenRow kWebSharpening[] = {
    {0.0, 1.0, 2, "nein"},
    {0.5, 1.0, 2, "standard (50% / 1.0 / 2)"},
    {0.4, 0.8, 2, "schonend (40% / 0.8 / 2)"},
};

// Umlauts and ß become two letters, other accented vowels their base letter, and a space an
// underscore.
constexpr std::pair<char32_t, const char*> kTranscriptions[] = {
    {U'ä', "ae"}, {U'Ä', "Ae"}, {U'á', "a"}, {U'Á', "A"}, {U'à', "a"}, {U'À', "A"},
    {U'é', "e"},  {U'É', "E"},  {U'è', "e"}, {U'È', "E"}, {U'ö', "oe"}, {U'Ö', "Oe"},
    {U'ó', "o"},  {U'Ó', "O"},  {U'ò', "o"}, {U'Ò', "O"}, {U'ü', "ue"}, {U'Ü', "Ue"},
    {U'ú', "u"},  {U'Ú', "U"},  {U'ù', "u"}, {U'Ù', "U"}, {U'ß', "ss"}, {U' ', "_"},
};

// The next code point of UTF-8 text; a byte that starts no valid sequence counts alone.
char32_t NextCodePoint(std::string_view text, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  // The lead byte gives the length: 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a stray continuation byte
  // or invalid lead counts as one byte.
  int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 1;
  if (i + static_cast<size_t>(length) > text.size()) length = 1;
  // The mask keeps the lead's payload bits, e.g. 0x1F for two bytes: C3 A4 gives 0x03 << 6 | 0x24
  // = 0xE4.
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    // A bad continuation byte falls back to the lead alone; the following bytes are read again on
    // the next call.
    if ((byte(i + static_cast<size_t>(k)) & 0xC0) != 0x80) { length = 1; c = lead; break; }
    c = (c << 6) | (byte(i + static_cast<size_t>(k)) & 0x3F);
  }
  // Advances by at least one byte, so the caller's loop always ends.
  i += static_cast<size_t>(length);
  return c;
}

bool KeptAsIs(char32_t c) {
  return c == '-' || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

const SharpenRow& WebSharpenRow(int index) { return kWebSharpening[index >= 0 && index < 3 ? index : 0]; }

std::string WebSafeName(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size();) {
    const char32_t c = NextCodePoint(name, i);
    if (KeptAsIs(c)) {
      out += static_cast<char>(c);
      continue;
    }
    // Characters neither kept nor in the table become an underscore, e.g. "Über Foto" gives
    // "Ueber_Foto".
    const char* replacement = "_";
    for (const auto& [from, to] : kTranscriptions)
      if (from == c) replacement = to;
    out += replacement;
  }
  return out;
}

std::string ProposedName(const std::filesystem::path& current, bool forWeb, const std::string& savedBefore) {
  const std::string stem = current.stem().string();
  // The web name ignores any earlier save name.
  if (forWeb) return WebSafeName(stem) + "_kvw";
  // A name used before wins over the derived one, with its extension dropped.
  if (!savedBefore.empty()) return std::filesystem::path(savedBefore).stem().string();
  return stem + "_kv";
}

std::filesystem::path SaveTarget(const std::filesystem::path& folder, const std::filesystem::path& current,
                                 TPictureKind sourceKind, const TSaveParams& params) {
  static constexpr TPictureKind kByFormat[] = {pkNone, pkJpeg, pkBmp, pkPng};
  // Format 0 follows the source kind, 1..3 are JPEG, BMP and PNG, and anything above 3 falls back
  // to JPEG.
  TPictureKind kind = params.SaveFormat <= 3 ? kByFormat[params.SaveFormat] : pkJpeg;
  // A source of unknown kind is saved as JPEG.
  if (kind == pkNone) kind = sourceKind == pkNone ? pkJpeg : sourceKind;
  return folder / (ProposedName(current, false) + ExtensionOfKind(kind));
}

int MetadataModeFor(bool keepOption, TPictureKind sourceKind, bool sourceHasMetadata) {
  if (!keepOption) return 0;
  // Mode 2 only for a JPEG source that has metadata; every other kept case is mode 1.
  return sourceKind == pkJpeg && sourceHasMetadata ? 2 : 1;
}

}  // namespace kv
