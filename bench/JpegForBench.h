#pragma once
// A plain libjpeg-turbo decode straight to BGR: the codec floor the engine is compared with.
#include <string>

#include "base/Bitmap.h"

namespace kv::bench {
Bitmap DecodeJpeg(const std::string& path);
}
