#pragma once
// What the caption stage may write into a picture: the texts that replace the caption's
// placeholders, taken from the picture's metadata by the file layer.
#include <string>

namespace kv {

struct TPictureInfo {
  std::string FileName;       // "[Filename]"
  std::string RecDateTime;    // "[RecDateTime]"
  std::string FocalLength;    // "[FocalLength]", followed by the 35 mm equivalent when not empty
  std::string FocalLength35;
  std::string Aperture;       // "[Aperture]"
  std::string Shutterspeed;   // "[Shutterspeed]"
  std::string ISO;            // "[ISO]"
  std::string Model;          // "[Model]"
};

}  // namespace kv
