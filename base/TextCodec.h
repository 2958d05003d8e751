#pragma once
// Text encodings met in files written by other systems.
#include <string>
#include <string_view>

namespace kv {

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool IsValidUtf8(std::string_view bytes);

// Converts Windows-1252 bytes to UTF-8. Bytes the code page leaves undefined map to U+FFFD.
std::string Windows1252ToUtf8(std::string_view bytes);

// UTF-8 as it stands when valid, otherwise read as Windows-1252; a UTF-8 byte-order mark is dropped.
std::string DecodeTextFile(std::string_view bytes);

}  // namespace kv
