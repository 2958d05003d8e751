#pragma once
// Picture kinds by file extension, and the name operations built on them.
#include <string>
#include <string_view>

namespace kv {

enum class TPictureKind { pkJpeg = 0, pkBmp = 1, pkPng = 2, pkNone = 3 };
using enum TPictureKind;

TPictureKind PictureKindOf(std::string_view name);
bool IsPictureFile(std::string_view name);
bool IsFilterFile(std::string_view name);
std::string ExtensionOfKind(TPictureKind kind);
std::string SaveFilterOf(std::string_view name);
const char* KindName(TPictureKind kind);  // "JPEG", "BMP", "PNG", ""

}  // namespace kv
