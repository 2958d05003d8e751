#pragma once
// A picture that cannot be read or written: the message names the cause in the program's
// language and is shown to the user as it is.
#include <stdexcept>

namespace kv {

class PictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Refuses, before anything is allocated, a picture whose header declares more pixels than can
// be held: above one gigapixel or more than the machine's memory can take.
void CheckPictureSize(long long width, long long height);

}  // namespace kv
