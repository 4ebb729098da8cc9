// The scenes of the out-of-memory tests, made as large as a test needs.
#pragma once

#include <string>

/// A components set, `Set`, of `iCount` components.
inline std::string FlatScene(int iCount) {
  std::string components, objects;
  for (int i = 1; i <= iCount; ++i) {
    components += (i > 1 ? ", \"C" : "\"C") + std::to_string(i) + "\"";
    objects += ", \"C" + std::to_string(i) + "\": {\"interfaces\": [\"QOBIPLMComponent\"]}";
  }
  return R"({"objects": {"Set": {"interfaces": ["QOBIPLMComponentsSet"], "components": [)" + components + "]}" +
         objects + "}}";
}

/// A chain of `iCount` occurrences, `L1` first.
inline std::string ChainScene(int iCount) {
  std::string objects;
  for (int i = 1; i <= iCount; ++i) {
    objects += (i > 1 ? ", \"L" : "\"L") + std::to_string(i) +
               R"(": {"interfaces": ["QOBIPLMNavOccurrence", "QOBIPLMComponent"])";
    if (i < iCount) objects += R"(, "childOccurrences": ["L)" + std::to_string(i + 1) + "\"]";
    objects += "}";
  }
  return R"({"objects": {)" + objects + "}}";
}

/// Whether this build runs under a sanitizer, whose allocator reserves
/// large address spaces and serves the heap itself.
constexpr bool QOBSanitized() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}
