/*
 * Turns symbol counts into code lengths and then into the codes themselves. buildHuffmanCode asks
 * treeDepths for the length of each symbol and repeats with flattened weights until the longest
 * one fits. Only the lengths survive from the tree: the codes are assigned afresh from them in
 * canonical order, then reversed for a writer that fills bytes from the low bit.
 */
#include "helper/png/huffman_code.h"

#include <algorithm>
#include <functional>
#include <queue>

namespace helper {
namespace {

// The depth of every leaf of a Huffman tree over `counts` (0 for unused symbols).
std::vector<std::uint8_t> treeDepths(const std::vector<std::uint64_t>& counts) {
  const std::size_t symbols = counts.size();
  // Leaves come first and merged nodes after them, so a lower index means an older node; -1 marks
  // a node without a parent. Counts {5, 1, 1, 0} merge the two ones into weight 2, then that with
  // 5, giving depths {1, 2, 2, 0}.
  std::vector<int> parent;
  std::vector<std::size_t> leafNode(symbols, SIZE_MAX);
  using Entry = std::pair<std::uint64_t, int>;  // weight, node; ties go to the older node
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
  for (std::size_t s = 0; s < symbols; ++s) {
    if (counts[s] == 0) continue;
    leafNode[s] = parent.size();
    queue.emplace(counts[s], static_cast<int>(parent.size()));
    parent.push_back(-1);
  }
  while (queue.size() > 1) {
    const auto [wa, a] = queue.top();
    queue.pop();
    const auto [wb, b] = queue.top();
    queue.pop();
    const int node = static_cast<int>(parent.size());
    parent.push_back(-1);
    parent[a] = parent[b] = node;
    queue.emplace(wa + wb, node);
  }
  std::vector<std::uint8_t> depths(symbols, 0);
  for (std::size_t s = 0; s < symbols; ++s) {
    if (leafNode[s] == SIZE_MAX) continue;
    int depth = 0;
    for (int n = static_cast<int>(leafNode[s]); parent[n] != -1; n = parent[n]) ++depth;
    // A lone symbol is its own root at depth 0, which would read as unused; it is raised to 1.
    depths[s] = static_cast<std::uint8_t>(std::max(depth, 1));
  }
  return depths;
}

// Moves the low bit of `code` to the top at each step: 110 with length 3 becomes 011.
std::uint16_t reverseBits(std::uint16_t code, int length) {
  std::uint16_t reversed = 0;
  for (int i = 0; i < length; ++i, code >>= 1) reversed = (reversed << 1) | (code & 1);
  return reversed;
}

}  // namespace

HuffmanCode buildHuffmanCode(std::span<const std::uint32_t> counts, int maxLength) {
  std::vector<std::uint64_t> weights(counts.begin(), counts.end());
  HuffmanCode code;
  for (;;) {
    code.lengths = treeDepths(weights);
    if (*std::max_element(code.lengths.begin(), code.lengths.end()) <= maxLength) break;
    // Rounding up keeps used symbols at 1 or more (5, 3, 2, 1), so none loses its code while the
    // weights draw together and the tree gets flatter.
    for (auto& w : weights) w = w == 0 ? 0 : (w + 1) / 2;
  }

  // Canonical codes: shorter codes first, equal lengths in symbol order.
  std::vector<std::uint16_t> nextCode(maxLength + 2, 0);
  std::vector<std::uint16_t> lengthCount(maxLength + 1, 0);
  for (auto length : code.lengths) ++lengthCount[length];
  lengthCount[0] = 0;
  for (int length = 1; length <= maxLength; ++length) {
    // The first code of a length follows the last one of the length before, with a bit appended.
    // Lengths {1, 2, 2} start at 0 and binary 10, giving 0, 10 and 11 before reversal.
    nextCode[length + 1] =
        static_cast<std::uint16_t>((nextCode[length] + lengthCount[length]) << 1);
  }
  code.codes.assign(counts.size(), 0);
  for (std::size_t s = 0; s < counts.size(); ++s) {
    const int length = code.lengths[s];
    if (length != 0) code.codes[s] = reverseBits(nextCode[length]++, length);
  }
  return code;
}

}  // namespace helper
