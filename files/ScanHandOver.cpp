/*
 * Takes a scan the helper names in its last output line. The name and parent folder are checked
 * lexically and by canonical path, then type, owner, permissions and size are checked on the
 * opened descriptor. The file is then read whole, unlinked and decoded as a bitmap, and each
 * refusal returns its German reason in error.
 */
#include "files/ScanHandOver.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "files/BmpCodec.h"
#include "files/PictureError.h"

namespace kv {
namespace fs = std::filesystem;
namespace {

// A bitmap file cannot be larger; its sizes are 32-bit.
constexpr unsigned long long kMaxHandOverBytes = 0xFFFFFFFFull;

// Trailing CR and LF are dropped first, so output ending in a newline still yields its last line;
// text without a newline comes back whole.
std::string_view LastLine(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  const size_t start = text.find_last_of('\n');
  return start == std::string_view::npos ? text : text.substr(start + 1);
}

// The helper's names: "kvTwain-" with letters and digits, then ".bmp".
bool HelperName(const std::string& name) {
  const std::string prefix = "kvTwain-", suffix = ".bmp";
  // The size test needs at least one character between prefix and suffix, so "kvTwain-.bmp" is
  // refused.
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  for (size_t i = prefix.size(); i < name.size() - suffix.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

uint32_t U32(const Bytes& b, size_t at) {
  // Little-endian read; the top byte is cast first so shifting it by 24 stays unsigned.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

ScanHandOverResult TakeHandedOverScan(std::string_view helperOutput, const fs::path& folder, uid_t owner) {
  ScanHandOverResult result;
  const std::string line(LastLine(helperOutput));
  // Nothing named: both scan and error stay empty.
  if (line.empty()) return result;
  const fs::path path(line);
  auto refuse = [&](const std::string& reason) {
    result.error = "Der Scan \"" + line + "\" wird nicht übernommen: " + reason;
    return result;
  };
  std::error_code ec;
  // Equality with lexically_normal refuses names with "." or ".." parts or doubled separators.
  if (!path.is_absolute() || path.lexically_normal() != path || !HelperName(path.filename().string()))
    return refuse("kein Name des Scan-Programms.");
  const fs::path expected = fs::canonical(folder, ec);
  if (ec || fs::canonical(path.parent_path(), ec) != expected || ec)
    return refuse("er liegt nicht im Laufzeit-Ordner " + folder.string() + ".");

  Fd file;
  // O_NOFOLLOW refuses a final symbolic link, O_NONBLOCK keeps a FIFO from blocking the open, and
  // later checks use fstat on this descriptor, not the path.
  file.fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (file.fd < 0) return refuse(std::strerror(errno));
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return refuse(std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return refuse("keine gewöhnliche Datei.");
  if (info.st_uid != owner) return refuse("sie gehört einem anderen Benutzer.");
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) return refuse("auch andere Benutzer dürfen sie lesen.");
  if (static_cast<unsigned long long>(info.st_size) > kMaxHandOverBytes) return refuse("die Datei ist zu groß.");

  // From here on the file is the helper's: it goes, whatever it holds.
  struct Remove {
    const fs::path& p;
    // Declared after file, so the path is unlinked before the descriptor closes.
    ~Remove() { ::unlink(p.c_str()); }
  } remove{path};
  Bytes bytes;
  try {
    bytes.resize(static_cast<size_t>(info.st_size));
  } catch (const std::bad_alloc&) {
    return refuse("nicht genug Speicher.");
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(file.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A zero read before the fstat size is reached means the file shrank meanwhile.
    if (n <= 0) return refuse(n < 0 ? std::strerror(errno) : "die Datei ist unvollständig.");
    done += static_cast<size_t>(n);
  }
  HandedOverScan scan;
  try {
    scan.picture = DecodeBmp(bytes).picture;
  } catch (const PictureError& e) {
    return refuse(e.what());
  } catch (const std::bad_alloc&) {
    return refuse("nicht genug Speicher.");
  }
  // DecodeBmp accepted the header, so the 40-byte information block is there.
  if (bytes.size() >= 54 && U32(bytes, 14) >= 40) {
    const uint32_t x = U32(bytes, 38), y = U32(bytes, 42);
    if (x <= 0x7FFFFFFF && y <= 0x7FFFFFFF) {
      scan.xPixelsPerMetre = static_cast<int>(x);
      scan.yPixelsPerMetre = static_cast<int>(y);
    }
  }
  result.scan = std::move(scan);
  return result;
}

}  // namespace kv
