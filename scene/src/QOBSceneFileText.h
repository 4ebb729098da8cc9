// The text of a file given on a command line, read as the scene loader
// reads it: shared by the loaders of scene files and of STEP files.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace QOBSceneFileText {
/// A file's text and the name it goes by in messages.
struct Text {
  std::string text;
  /// The path as given, or "standard input" for `-`.
  std::string source;
};

/// The text of the file at `iPath`, `-` for standard input (in binary mode).
/// Raises QOBSceneError, naming the file, for a directory, a file that
/// cannot be opened or read, or one larger than `iMaxBytes`.
Text Read(const std::filesystem::path& iPath, std::size_t iMaxBytes);
}  // namespace QOBSceneFileText
