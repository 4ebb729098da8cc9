// The line the loader refuses a scene text with, for tests of its messages.
#pragma once

#include <string>

#include "QOBSceneFile.h"

/// The line a refused scene text gets after "t.json: "; "(accepted)" for a
/// text that loads, and the whole line, marked, when it does not name the
/// file first.
inline std::string QOBRefusalLine(const std::string& iText) {
  try {
    QOBLoadScene(iText, "t.json");
  } catch (const QOBSceneError& e) {
    const std::string message = e.what();
    return message.starts_with("t.json: ") ? message.substr(8) : "(not naming t.json) " + message;
  }
  return "(accepted)";
}
