// Consecutive slices of a sequence.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

namespace helper {

// Consecutive slices of `size` (> 0) elements; the last holds the remainder.
template <class T>
std::vector<std::vector<T>> chunked(std::span<const T> items, std::size_t size) {
  std::vector<std::vector<T>> slices;
  for (std::size_t start = 0; start < items.size(); start += size) {
    const auto slice = items.subspan(start, std::min(size, items.size() - start));
    slices.emplace_back(slice.begin(), slice.end());
  }
  return slices;
}

}  // namespace helper
