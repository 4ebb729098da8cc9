// The text of a file given on a command line, read as the scene loader
// reads it: shared by the loaders of scene files and of STEP files.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace QOBSceneFileText {
/// A file's text and the name it goes by in messages.
struct Text {
  std::string text;
  /// The path as given, or "standard input" for `-`.
  std::string source;
};

/// Closes a file that the loader opened, and leaves standard input open.
struct Closer {
  bool close = true;
  void operator()(std::FILE* iFile) const noexcept {
    if (close) std::fclose(iFile);
  }
};

/// A file opened to be read and the name it goes by in messages.
struct Stream {
  std::unique_ptr<std::FILE, Closer> file;
  /// The path as given, or "standard input" for `-`.
  std::string source;
};

/// The file at `iPath` opened to be read in binary mode, `-` for standard
/// input. Raises QOBSceneError, naming the file, for a directory or a file
/// that cannot be opened.
Stream Open(const std::filesystem::path& iPath);

/// The text of the file at `iPath`, `-` for standard input (in binary mode).
/// Raises QOBSceneError, naming the file, for a directory, a file that
/// cannot be opened or read, or one larger than `iMaxBytes`.
Text Read(const std::filesystem::path& iPath, std::size_t iMaxBytes);
}  // namespace QOBSceneFileText
