// The Png loader.
#include "fuzz/PictureTarget.h"

// libFuzzer entry point: the bytes are loaded as a PNG picture.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kv::fuzz::LoadPicture(data, size, kv::pkPng);
}
