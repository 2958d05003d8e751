#pragma once
// Storage for whole pictures. A 24-megapixel picture is 72 MB: in 4 KB pages the first touch of
// each new buffer costs about 18,000 page faults, more than decoding it. Large buffers are
// therefore aligned to 2 MB and offered to the kernel as transparent huge pages. Elements are
// default-initialised, so a buffer that is overwritten anyway is not cleared first; callers that
// need zeros ask for them (assign, or resize with a value).
#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace kv {

template <class T>
struct PixelAllocator {
  using value_type = T;
  static constexpr size_t kHugePage = size_t{2} << 20;
  static constexpr size_t kHugeFrom = size_t{4} << 20;  // smaller buffers gain little

  PixelAllocator() = default;
  template <class U>
  PixelAllocator(const PixelAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T) - kHugePage) throw std::bad_alloc();
    const size_t bytes = n * sizeof(T);
    if (bytes < kHugeFrom) return static_cast<T*>(::operator new(bytes));
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (!p) throw std::bad_alloc();
    madvise(p, rounded, MADV_HUGEPAGE);  // a hint: without huge pages the buffer works the same
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) noexcept {
    if (n * sizeof(T) < kHugeFrom) ::operator delete(p);
    else std::free(p);
  }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;  // default-initialised: no clearing
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
  }
  template <class U>
  bool operator==(const PixelAllocator<U>&) const noexcept { return true; }
};

}  // namespace kv
