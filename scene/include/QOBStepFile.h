// STEP files (ISO 10303-21) as scenes: the product structure of a file, read
// into the in-memory platform.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "QOBSceneExport.h"
#include "QOBSceneFile.h"

/// How a STEP file is read.
struct QOBStepOptions {
  /// How the bytes of the file's strings outside their escapes are read: one
  /// of QOBStepCodePages() ("cp1251", "iso8859-1", "sjis", ..., any case),
  /// every byte above 0x7F in it; empty (or "utf8") for none, and then valid
  /// UTF-8 stays and any other byte is shown as safe text shows it (`\xff`).
  std::string codePage;
  /// The most objects a read may make, occurrences included.
  std::uint64_t maxObjects = 10'000'000;
};

/// Whether `iText` is a STEP file: after an optional UTF-8 byte order mark
/// and white space it starts with `ISO-10303-21;`.
QOBSCENE_EXPORT bool QOBIsStepText(std::string_view iText) noexcept;

/// Whether this build reads STEP files (it does when it was built with
/// Open CASCADE's data exchange libraries).
QOBSCENE_EXPORT bool QOBReadsStepFiles() noexcept;

/// The code pages QOBStepOptions::codePage takes, in lower case.
QOBSCENE_EXPORT const std::vector<std::string_view>& QOBStepCodePages();

/// Reads the product structure of the STEP file `iText` into a scene:
/// references for its product definitions, instances for its assembly
/// usages, an occurrence for each path of usages from a top product, the
/// representations of the definitions that hold geometry, the documents
/// attached to them, and a components set of the top occurrences as the
/// navigator window's root (docs/step.md). `iSource` names the file in
/// messages and names the set. A file that is refused raises QOBSceneError
/// with one line naming the file, the line and the entity. Reads one file at
/// a time in a process; concurrent calls wait for each other.
QOBSCENE_EXPORT QOBSceneFile QOBLoadStep(std::string_view iText, std::string_view iSource, const QOBStepOptions& iOptions = {});

/// Reads a scene file or a STEP file, told apart by their content; the path
/// `-` reads standard input, as QOBLoadSceneFile does.
QOBSCENE_EXPORT QOBSceneFile QOBLoadSceneOrStepFile(const std::filesystem::path& iPath, const QOBStepOptions& iOptions = {},
                                    std::size_t iMaxBytes = QOBSceneMaxBytes);
