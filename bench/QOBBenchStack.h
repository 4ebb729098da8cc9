// Measures how much stack a piece of work uses.
#pragma once

#include <cstddef>
#include <functional>

namespace qobbench {

/// How much more stack a frame takes in this build than in a plain one:
/// the address and thread sanitizers pad every frame.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr std::size_t kStackFactor = 8;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr std::size_t kStackFactor = 8;
#else
inline constexpr std::size_t kStackFactor = 1;
#endif
#else
inline constexpr std::size_t kStackFactor = 1;
#endif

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
