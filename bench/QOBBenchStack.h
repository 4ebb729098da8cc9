// Measures how much stack a piece of work uses.
#pragma once

#include <cstddef>
#include <functional>

namespace qobbench {

/// Runs `iWork` on a thread of its own whose stack is painted beforehand,
/// and returns the bytes of that stack it touched (thread start included,
/// a few hundred bytes). An exception of `iWork` is passed on.
std::size_t StackBytesUsed(const std::function<void()>& iWork);

}  // namespace qobbench
