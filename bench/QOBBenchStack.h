// Measures how much stack a piece of work uses.
#pragma once

#include <cstddef>
#include <functional>

namespace qobbench {

/// The stack of the measuring threads unless a walk needs more.
inline constexpr std::size_t kDefaultStackBytes = std::size_t{8} << 20;

/// Runs `iWork` on a thread of its own whose stack of `iStackBytes` is
/// painted beforehand, and returns the bytes of that stack it touched
/// (thread start included, a few hundred bytes). An exception of `iWork` is
/// passed on.
std::size_t StackBytesUsed(const std::function<void()>& iWork, std::size_t iStackBytes = kDefaultStackBytes);

/// Runs `iWork` on a thread of its own with a stack of `iStackBytes`, and
/// waits for it. An exception of `iWork` is passed on.
void RunOnStack(std::size_t iStackBytes, const std::function<void()>& iWork);

}  // namespace qobbench
