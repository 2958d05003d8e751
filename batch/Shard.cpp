/*
 * ParseShard validates the K/N text; ShardOfName hashes a name to 1..count, and ShardOfFilterFile
 * hashes a filter file's picture name, or else its own file name.
 */
#include "batch/Shard.h"

#include <charconv>
#include <stdexcept>

#include "files/FilterFile.h"

namespace kv {

namespace {

// Gives -1 for empty text, overflow or trailing characters such as "3x", which the caller's range
// check then rejects.
int ParseNumber(std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return -1;
  return value;
}

}  // namespace

TShard ParseShard(std::string_view text) {
  const auto slash = text.find('/');
  // No slash makes both parts -1; "1/2/3" fails because "2/3" has trailing text, and "6/5" fails
  // on k > n.
  const int k = slash == std::string_view::npos ? -1 : ParseNumber(text.substr(0, slash));
  const int n = slash == std::string_view::npos ? -1 : ParseNumber(text.substr(slash + 1));
  if (n < 1 || n > 100000 || k < 1 || k > n)
    throw std::invalid_argument("--shard erwartet K/N mit 1 <= K <= N <= 100000: " + std::string(text));
  return {k, n};
}

int ShardOfName(std::string_view pictureName, int count) {
  if (count <= 1) return 1;
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : pictureName) {
    const auto byte = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    hash = (hash ^ byte) * 1099511628211ull;
  }
  // Shifts the remainder 0..count-1 into 1..count, the range of TShard's Index.
  return static_cast<int>(hash % static_cast<std::uint64_t>(count)) + 1;
}

int ShardOfFilterFile(const std::filesystem::path& kvf, int count) {
  if (count <= 1) return 1;
  std::string picture = RelatedPictureOf(kvf);
  std::error_code ec;
  // 0 lies outside 1..count and marks a file that is gone; an error from exists counts as gone
  // too.
  if (picture.empty() && !std::filesystem::exists(kvf, ec)) return 0;
  // Only a plain name stands for a picture of this folder.
  if (picture.empty() || std::filesystem::path(picture).has_parent_path()) picture = kvf.filename().string();
  return ShardOfName(picture, count);
}

}  // namespace kv
