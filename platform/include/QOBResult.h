/// \file
/// Result codes of the platform, in the COM convention.
#pragma once

#include <cstdint>

/// A platform result code: 32 bits, signed, on every target, so that every
/// failure code is negative. On Windows it is the platform's own `long`.
#if defined(_WIN32)
using HRESULT = long;
#else
using HRESULT = std::int32_t;
#endif
static_assert(sizeof(HRESULT) == 4, "result codes are 32-bit");

/// A reference count as returned by AddRef and Release.
using ULONG = std::uint32_t;

/// Success.
inline constexpr HRESULT S_OK = 0;
/// Success with a negative answer.
inline constexpr HRESULT S_FALSE = 1;
/// Unspecified failure; also "nothing found".
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
/// An argument was invalid (a null node, for instance).
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
/// The object does not answer to the interface asked for.
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);

/// True for a success code (zero or positive).
constexpr bool SUCCEEDED(HRESULT hr) noexcept { return hr >= 0; }
/// True for a failure code (negative).
constexpr bool FAILED(HRESULT hr) noexcept { return hr < 0; }
