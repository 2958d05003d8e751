#pragma once
// Splitting one batch over many machines: every job belongs to exactly one shard K of N, decided
// by the name of the picture it works on, so that N copies of `kelvano-cli batch` started by any
// runner on one shared folder do every job once and never touch the same picture, its filter
// files or its output. The assignment depends only on the name's bytes, so it is the same on
// every machine and in every version.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kv {

struct TShard {
  int Index = 1;  // 1 .. Count
  int Count = 1;
};

// "K/N" with 1 <= K <= N <= 100000; throws std::invalid_argument with a German message.
TShard ParseShard(std::string_view text);

// The shard (1 .. count) of a picture name: 64-bit FNV-1a of the name with ASCII letters in
// lower case (so that IMG_1.JPG and img_1.jpg, the same file on a case-blind share, agree).
int ShardOfName(std::string_view pictureName, int count);

// The shard of a filter file's job: that of its picture (`RelatedJPEG`), so that every filter
// file of one picture lands in the same shard; the file's own name when it names no picture.
// Returns 0 when the file has gone (another shard finished and renamed it).
int ShardOfFilterFile(const std::filesystem::path& kvf, int count);

}  // namespace kv
