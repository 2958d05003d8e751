/*
 * Fills a TRelatedFields record and writes parts of it back. ReadFromFile resets the record, takes
 * the kind and the stat times, and reads the density from a JPEG's JFIF segment or a BMP's info
 * header. PNG, EXIF, clipboard and user values arrive through the Set and Take methods, each
 * storing dots per inch with unit 1. WriteResolution patches the same header bytes in a newly
 * encoded file, and ApplyFileTime sets the saved file's modification time from the stored write
 * time or the capture date. Capture dates are day counts from 1899-12-30 with the time of day as a
 * fraction, converted through the civil calendar and the local time zone.
 */
#include "files/RelatedFields.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <ctime>

#include "files/Metadata.h"
#include "files/PictureError.h"

namespace kv {
namespace {

// Metres per inch: pixels per metre times this gives dots per inch, e.g. 2835 px/m x 0.0254 =
// 72.009, which rounds to 72 dpi.
constexpr double kDpiPerPixelsPerMetre = 0.0254;

// Densities are kept in 16 bits; values out of range saturate at 0 or 65535 instead of wrapping.
uint16_t Clamp16(long long v) { return static_cast<uint16_t>(std::clamp(v, 0LL, 65535LL)); }

// stat's seconds-plus-nanoseconds pair becomes a system_clock point, truncated to the clock's tick
// if that is coarser than a nanosecond.
FileTime FromTimespec(const timespec& t) {
  return FileTime(std::chrono::duration_cast<FileTime::duration>(std::chrono::seconds(t.tv_sec) +
                                                                 std::chrono::nanoseconds(t.tv_nsec)));
}

timespec ToTimespec(FileTime t) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  timespec result{};
  result.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
  result.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  // Integer division truncates toward zero, so times before the epoch leave a negative remainder;
  // it is moved into the seconds so that tv_nsec stays in 0..999999999, e.g. -1.5 s gives -1 and
  // -500000000, then -2 and 500000000.
  if (result.tv_nsec < 0) result.tv_nsec += 1'000'000'000, result.tv_sec -= 1;
  return result;
}

void ReadJfifResolution(const Bytes& file, THeader& header) {
  const int p = FindJfif(file);
  // After the 5-byte tag come a 2-byte version, the unit byte at +7 and big-endian X and Y
  // densities at +8..+11; a file too short for them is left alone.
  if (p < 0 || file.size() < static_cast<size_t>(p) + 12) return;
  const uint8_t unit = file[static_cast<size_t>(p) + 7];
  // Unit 0 (aspect ratio only) and unknown units leave the default header untouched.
  if (unit != 1 && unit != 2) return;
  header.Units = unit;
  header.XDensity = static_cast<uint16_t>(file[p + 8] << 8 | file[p + 9]);
  header.YDensity = static_cast<uint16_t>(file[p + 10] << 8 | file[p + 11]);
}

uint32_t Le32(const Bytes& b, size_t at) {
  // Little-endian 32-bit read; the callers check that the four bytes exist.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

void ReadBmpResolution(const Bytes& file, THeader& header) {
  if (file.size() < 42) return;
  // The BMP info header keeps pixels per metre at file offsets 38 (X) and 42 (Y); dividing by
  // inches per metre gives dpi, e.g. 3780 / 39.370079 = 96.01, which rounds to 96. Without the Y
  // field, Y takes X.
  const long long x = std::llround(Le32(file, 38) / 39.370079);
  const long long y = file.size() >= 46 ? std::llround(Le32(file, 42) / 39.370079) : x;
  header.XDensity = Clamp16(x);
  header.YDensity = Clamp16(y);
  header.Units = 1;
}

void WriteJfifResolution(Bytes& file, const THeader& header) {
  const int p = FindJfif(file);
  if (p < 0 || file.size() < static_cast<size_t>(p) + 12) return;
  // A header unit other than inch or centimetre is written as unit 0 with both densities 0.
  const uint8_t unit = header.Units == 1 || header.Units == 2 ? header.Units : 0;
  const uint16_t x = unit ? header.XDensity : 0, y = unit ? header.YDensity : 0;
  const size_t at = static_cast<size_t>(p) + 7;
  file[at] = unit;
  file[at + 1] = x >> 8; file[at + 2] = x & 0xFF;
  file[at + 3] = y >> 8; file[at + 4] = y & 0xFF;
}

uint32_t PixelsPerMetre(uint16_t density, uint8_t units) {
  // The inverse of the readers: dpi times inches per metre, dots per centimetre times 100; any
  // other unit gives 0.
  if (units == 1) return static_cast<uint32_t>(std::lround(density * 39.370079));
  if (units == 2) return density * 100u;
  return 0;
}

void WriteBmpResolution(Bytes& file, const THeader& header) {
  // Both 4-byte fields must fit, unlike the reader, which accepts a file without the Y field.
  if (file.size() < 46) return;
  const uint32_t values[2] = {PixelsPerMetre(header.XDensity, header.Units), PixelsPerMetre(header.YDensity, header.Units)};
  for (int v = 0; v < 2; ++v)
    for (int i = 0; i < 4; ++i) file[38 + 4 * static_cast<size_t>(v) + static_cast<size_t>(i)] = (values[v] >> (8 * i)) & 0xFF;
}

}  // namespace

int FindJfif(const Bytes& file) {
  static constexpr uint8_t kTag[5] = {'J', 'F', 'I', 'F', 0};
  // The whole tag must lie within the first 50 bytes; a shorter file is searched only as far as it
  // goes.
  const size_t end = std::min<size_t>(file.size(), 50);
  for (size_t p = 0; p + 5 <= end; ++p)
    if (std::memcmp(file.data() + p, kTag, 5) == 0) return static_cast<int>(p);
  return -1;
}

void TRelatedFields::Reset() {
  Kind = pkNone;
  Header = THeader{};
  ResolutionChanged = false;
  // Times default to now, so a record not read from a file still carries current dates.
  CreationTime = LastAccessTime = LastWriteTime = std::chrono::system_clock::now();
  ExifDate = 0;
}

int TRelatedFields::DpiX() const {
  // Any unit other than 1 is treated as dots per centimetre: 118 x 2.54 = 299.72, which rounds to
  // 300.
  return Header.Units == 1 ? Header.XDensity : static_cast<int>(std::lround(Header.XDensity * 2.54));
}
int TRelatedFields::DpiY() const {
  return Header.Units == 1 ? Header.YDensity : static_cast<int>(std::lround(Header.YDensity * 2.54));
}

void TRelatedFields::ReadFromFile(const std::filesystem::path& name, const Bytes& contents) {
  // Resetting first keeps nothing from a previous file when the kind is unknown, stat fails or the
  // header has no resolution.
  Reset();
  Kind = PictureKindOf(name.string());
  if (Kind == pkNone) return;
  struct stat info {};
  if (::stat(name.c_str(), &info) == 0) {
    LastWriteTime = FromTimespec(info.st_mtim);
    LastAccessTime = FromTimespec(info.st_atim);
    CreationTime = FromTimespec(info.st_ctim);  // Linux keeps no creation time in stat
  }
  if (Kind == pkJpeg) ReadJfifResolution(contents, Header);
  if (Kind == pkBmp) ReadBmpResolution(contents, Header);
}

void TRelatedFields::SetPngResolution(bool unitIsMetre, uint32_t xPixelsPerMetre, uint32_t yPixelsPerMetre) {
  // Only the metre unit gives a physical size; any other unit leaves the header as it is.
  if (!unitIsMetre) return;
  Header.XDensity = Clamp16(std::llround(xPixelsPerMetre * kDpiPerPixelsPerMetre));
  Header.YDensity = Clamp16(std::llround(yPixelsPerMetre * kDpiPerPixelsPerMetre));
  Header.Units = 1;
}

void TRelatedFields::TakeExifResolution(const Exiv2::ExifData& exif) {
  if (exif.empty()) return;
  const auto unit = ExifInteger(exif, "Exif.Image.ResolutionUnit");
  const auto x = ExifReal(exif, "Exif.Image.XResolution"), y = ExifReal(exif, "Exif.Image.YResolution");
  // EXIF unit 2 is inch and 3 centimetre; a missing tag or another unit leaves the header
  // unchanged.
  if (!unit || !x || !y || (*unit != 2 && *unit != 3)) return;
  const double factor = *unit == 3 ? 2.54 : 1.0;
  const uint16_t dx = Clamp16(std::llround(*x * factor)), dy = Clamp16(std::llround(*y * factor));
  // A resolution that rounds to 0 is rejected, so the previous density stays.
  if (dx == 0 || dy == 0) return;
  Header = {dx, dy, 1};
}

void TRelatedFields::SetClipboardResolution(int xPixelsPerMetre, int yPixelsPerMetre) {
  if (xPixelsPerMetre < 1 || yPixelsPerMetre < 1) return;
  // Pixels per metre to dpi, e.g. 3780 becomes 96; the change is flagged even when the value
  // equals the old one.
  Header = {Clamp16(std::llround(xPixelsPerMetre / 39.370079)), Clamp16(std::llround(yPixelsPerMetre / 39.370079)), 1};
  ResolutionChanged = true;
}

void TRelatedFields::SetDpi(int x, int y) {
  if (x <= 0 || y <= 0) return;
  // Compared before the header is replaced, so setting the same dpi again flags no change.
  if (x != DpiX() || y != DpiY()) ResolutionChanged = true;
  Header = {Clamp16(x), Clamp16(y), 1};
}

void TRelatedFields::WriteResolution(Bytes& encoded, TPictureKind kind) const {
  // A zero density counts as unknown, and the encoder's own header bytes are then kept.
  if (kind == pkNone || Header.XDensity == 0 || Header.YDensity == 0) return;
  if (kind == pkJpeg) WriteJfifResolution(encoded, Header);
  if (kind == pkBmp) WriteBmpResolution(encoded, Header);
}

void TRelatedFields::ApplyFileTime(const std::filesystem::path& name, int option) const {
  FileTime time;
  if (option == 1) time = LastWriteTime;
  else if (option == 2 && ExifDate != 0) time = FileTimeFromDays(ExifDate);
  else return;
  // Index 0 is the access time, left unchanged by UTIME_OMIT; index 1 sets the modification time.
  const timespec times[2] = {{0, UTIME_OMIT}, ToTimespec(time)};
  // A failure raises PictureError carrying the system's error text.
  if (::utimensat(AT_FDCWD, name.c_str(), times, 0) != 0)
    throw PictureError("Dateidatum kann nicht gesetzt werden: " + std::string(std::strerror(errno)));
}

double DaysFromLocalTime(int year, int month, int day, int hour, int minute, int second) {
  // Days from 1899-12-30 by the civil calendar, then the time of day as a fraction.
  const auto date = std::chrono::sys_days(std::chrono::year(year) / month / day);
  const auto epoch = std::chrono::sys_days(std::chrono::year(1899) / 12 / 30);
  // Example: 1900-01-01 12:00:00 is 2 days after the epoch plus 0.5, giving 2.5.
  return static_cast<double>((date - epoch).count()) + (hour * 3600 + minute * 60 + second) / 86400.0;
}

FileTime FileTimeFromDays(double days) {
  const auto epoch = std::chrono::sys_days(std::chrono::year(1899) / 12 / 30);
  // floor, not truncation, keeps the fraction positive before the epoch: -0.25 is day -1 plus
  // 0.75.
  const double whole = std::floor(days);
  const auto date = std::chrono::year_month_day(epoch + std::chrono::days(static_cast<long>(whole)));
  // The fraction rounds to whole seconds; a time just before midnight can give 86400, which mktime
  // carries into the next day through tm_hour 24.
  const long seconds = std::lround((days - whole) * 86400.0);
  std::tm local{};
  local.tm_year = static_cast<int>(date.year()) - 1900;
  local.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  local.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  local.tm_hour = static_cast<int>(seconds / 3600);
  local.tm_min = static_cast<int>(seconds / 60 % 60);
  local.tm_sec = static_cast<int>(seconds % 60);
  local.tm_isdst = -1;  // the capture date is a local time
  // mktime reads the fields as local time, so the result depends on the machine's time zone.
  return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

}  // namespace kv
