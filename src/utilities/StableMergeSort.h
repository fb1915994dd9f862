#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace sorvela {

// Sorts `items` stably so that, wherever `before` is a strict weak order, the result is
// ordered by it; ties keep their original order.
//
// Unlike std::stable_sort, this is well defined for any `before`, including comparisons
// that are not transitive (the photo order, which compares dates only when both photos
// have one): every merge step asks `before` once about two elements and the result is
// always a permutation of the input.
template <class T, class Before>
void stableMergeSort(std::vector<T>& items, Before before) {
    const std::size_t count = items.size();
    if (count < 2) {
        return;
    }
    std::vector<T> buffer;
    buffer.reserve(count);
    for (std::size_t width = 1; width < count; width *= 2) {
        buffer.clear();
        for (std::size_t start = 0; start < count; start += 2 * width) {
            const std::size_t middle = std::min(start + width, count);
            const std::size_t end = std::min(start + 2 * width, count);
            std::size_t left = start;
            std::size_t right = middle;
            while (left < middle && right < end) {
                // Take from the right run only when it must come first: keeps ties stable.
                if (before(items[right], items[left])) {
                    buffer.push_back(std::move(items[right++]));
                } else {
                    buffer.push_back(std::move(items[left++]));
                }
            }
            while (left < middle) {
                buffer.push_back(std::move(items[left++]));
            }
            while (right < end) {
                buffer.push_back(std::move(items[right++]));
            }
        }
        items.swap(buffer);
    }
}

}  // namespace sorvela
