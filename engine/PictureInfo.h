#pragma once
// What the caption stage may write into a picture: the texts that replace the caption's
// placeholders, taken from the picture's metadata by the file layer.
#include <string>
#include <utility>
#include <vector>

namespace kv {

struct TPictureInfo {
  std::vector<std::pair<std::string, std::string>> placeholders;  // placeholder, replacement
};

}  // namespace kv
