/*
 * Converts RTF to HTML in one pass with a byte cursor. Step dispatches braces, control words and
 * plain bytes; ControlWord parses a word, its optional signed number and delimiter, and Word
 * applies it to the current Style. Each group's style is saved on '{' and restored on '}', and
 * while skip is set nothing is emitted. Char writes escaped text, first reopening the b/i/u tags
 * when the style last written (shown_) differs from the current one, so tags appear only at style
 * changes and are closed in reverse order before each paragraph and at the end.
 */
#include "files/RtfText.h"

#include <QString>
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

namespace kv {
namespace {

// Groups nested deeper than this are not tracked; their text is dropped.
constexpr int kMaxDepth = 64;

// Windows-1252 bytes 0x80..0x9F; the rest of the code page is Latin-1.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Bytes 0x80..0x9F go through the table; every other byte maps to the same code point.
char16_t FromCp1252(unsigned byte) {
  return byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : static_cast<char16_t>(byte);
}

struct Style {
  bool bold = false, italic = false, underline = false;
  bool skip = false;  // a destination that is not text
  int unicodeSkip = 1;
  bool operator==(const Style&) const = default;
};

class Converter {
 public:
  explicit Converter(std::string_view rtf) : in_(rtf) {}

  std::string Run() {
    while (pos_ < in_.size()) Step();
    // Spans still open at the end are closed before the last paragraph ends.
    CloseSpans();
    html_ += QStringLiteral("</p>");
    // QString::toStdString yields UTF-8.
    return html_.toStdString();
  }

 private:
  void Step() {
    const char c = in_[pos_++];
    switch (c) {
      case '{':
        // The style in force before the group is saved; beyond kMaxDepth the last slot is reused
        // and the group is marked skip.
        stack_[depth_ < kMaxDepth ? depth_ : kMaxDepth - 1] = style_;
        if (++depth_ > kMaxDepth) style_.skip = true;
        break;
      case '}':
        if (depth_ > 0) {
          --depth_;
          // Closing a group past kMaxDepth restores nothing, so skip stays in force until the
          // depth is back inside the array.
          if (depth_ < kMaxDepth) style_ = stack_[depth_];
        }
        break;
      case '\\': ControlWord(); break;
      // Bare line ends are only source formatting in RTF; paragraphs come from \par.
      case '\r': case '\n': break;
      default: Text(static_cast<unsigned char>(c)); break;
    }
  }

  void ControlWord() {
    if (pos_ >= in_.size()) return;
    const char c = in_[pos_];
    // Escaped braces and backslash are literal text.
    if (c == '\\' || c == '{' || c == '}') {
      ++pos_;
      Text(static_cast<unsigned char>(c));
      return;
    }
    if (c == '\'') {  // \'hh: a byte of the code page
      ++pos_;
      const int value = Hex(2);
      // An incomplete escape emits nothing; the hex digits already read stay consumed.
      if (value >= 0) Char(FromCp1252(static_cast<unsigned>(value)));
      return;
    }
    if (c == '*') {  // an optional destination this reader does not know
      ++pos_;
      // Sets skip on the current group only; its closing brace restores the saved style.
      style_.skip = true;
      return;
    }
    if (c == '\n' || c == '\r') {  // "\" before a line end is a paragraph
      ++pos_;
      Paragraph();
      return;
    }
    if (c == '~') { ++pos_; Char(0x00A0); return; }
    // Optional and non-breaking hyphens produce no output.
    if (c == '-' || c == '_') { ++pos_; return; }
    std::string word;
    while (pos_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[pos_])) && word.size() < 32) word += in_[pos_++];
    if (word.empty()) {  // a control symbol this reader does not know
      // The unknown symbol character is dropped.
      ++pos_;
      return;
    }
    bool hasNumber = false;
    bool negative = false;
    std::int64_t number = 0;
    if (pos_ < in_.size() && in_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    for (int digits = 0; pos_ < in_.size() && std::isdigit(static_cast<unsigned char>(in_[pos_])); ++digits, ++pos_) {
      hasNumber = true;
      // Only the first 10 digits count, which keeps the value far inside 64 bits; the rest are
      // still consumed.
      if (digits < 10) number = number * 10 + (in_[pos_] - '0');
    }
    if (negative) number = -number;
    if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;  // the delimiter belongs to the word
    Word(word, hasNumber, number);
  }

  void Word(const std::string& word, bool hasNumber, std::int64_t number) {
    // A toggle word without a number or with a non-zero one turns on: \b and \b1 set bold, \b0
    // clears it.
    const bool on = !hasNumber || number != 0;
    if (word == "par" || word == "sect") Paragraph();
    else if (word == "line") Char(u'\n');
    else if (word == "tab") Char(u'\t');
    else if (word == "b") style_.bold = on;
    else if (word == "i") style_.italic = on;
    else if (word == "ul") style_.underline = on;
    else if (word == "ulnone") style_.underline = false;
    else if (word == "plain") style_.bold = style_.italic = style_.underline = false;
    else if (word == "uc" && hasNumber) style_.unicodeSkip = static_cast<int>(std::clamp<std::int64_t>(number, 0, 8));
    else if (word == "u" && hasNumber) {
      const std::int64_t code = number < 0 ? number + 65536 : number;
      if (code > 0 && code < 65536) Char(static_cast<char16_t>(code));
      SkipFallback(style_.unicodeSkip);
    } else if (word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info" || word == "pict" ||
               word == "header" || word == "footer" || word == "listtable" || word == "listoverridetable")
      style_.skip = true;
  }

  // The characters after \uN that readers without Unicode show instead.
  void SkipFallback(int count) {
    // A group boundary or a control word other than \'hh ends the fallback early; \'hh counts as
    // one character and takes four bytes.
    while (count > 0 && pos_ < in_.size()) {
      if (in_[pos_] == '{' || in_[pos_] == '}') return;
      if (in_[pos_] == '\\') {
        if (pos_ + 1 < in_.size() && in_[pos_ + 1] == '\'') pos_ = std::min(in_.size(), pos_ + 4);
        else return;
      } else {
        ++pos_;
      }
      --count;
    }
  }

  // Returns -1 if fewer than `digits` hex digits follow.
  int Hex(int digits) {
    int value = 0;
    for (int i = 0; i < digits; ++i) {
      if (pos_ >= in_.size() || !std::isxdigit(static_cast<unsigned char>(in_[pos_]))) return -1;
      const char h = static_cast<char>(std::tolower(static_cast<unsigned char>(in_[pos_++])));
      value = value * 16 + (h <= '9' ? h - '0' : h - 'a' + 10);
    }
    return value;
  }

  void Text(unsigned byte) { Char(FromCp1252(byte)); }

  void Char(char16_t c) {
    if (style_.skip) return;
    // Tags are rewritten only where the style differs from what was last written.
    if (!(shown_ == style_)) OpenSpans();
    switch (c) {
      case u'<': html_ += QStringLiteral("&lt;"); break;
      case u'>': html_ += QStringLiteral("&gt;"); break;
      case u'&': html_ += QStringLiteral("&amp;"); break;
      case u'\n': html_ += QStringLiteral("<br>"); break;
      // HTML collapses ordinary whitespace, so the tab is written as four non-breaking spaces.
      case u'\t': html_ += QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;"); break;
      default: html_ += QChar(c); break;
    }
  }

  void Paragraph() {
    // Paragraph marks inside skipped destinations are ignored.
    if (style_.skip) return;
    // Open tags are closed first so that none crosses a paragraph boundary; the next text reopens
    // them.
    CloseSpans();
    html_ += QStringLiteral("</p>\n<p>");
  }

  void OpenSpans() {
    CloseSpans();
    if (style_.bold) html_ += QStringLiteral("<b>");
    if (style_.italic) html_ += QStringLiteral("<i>");
    if (style_.underline) html_ += QStringLiteral("<u>");
    shown_ = style_;
  }

  void CloseSpans() {
    // Closed in the reverse of the order OpenSpans opens them, keeping the tags nested.
    if (shown_.underline) html_ += QStringLiteral("</u>");
    if (shown_.italic) html_ += QStringLiteral("</i>");
    if (shown_.bold) html_ += QStringLiteral("</b>");
    shown_ = Style{};
    shown_.skip = true;  // differs from every text style, so the next text opens its spans
  }

  std::string_view in_;
  size_t pos_ = 0;
  Style style_;
  // Starts as skip so the first character always opens its spans.
  Style shown_{.skip = true};
  std::array<Style, kMaxDepth> stack_{};
  int depth_ = 0;
  // The output begins with an open paragraph that Run closes.
  QString html_ = QStringLiteral("<p>");
};

}  // namespace

std::string RtfToHtml(std::string_view rtf) { return Converter(rtf).Run(); }

}  // namespace kv
