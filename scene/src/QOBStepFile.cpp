// Reading a scene from a file that may be a scene file or a STEP file, and
// telling them apart by their content. Built with or without the STEP
// reader.
#include "QOBStepFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "QOBSafeText.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {
struct FileCloser {
  void operator()(std::FILE* iFile) const noexcept { std::fclose(iFile); }
};

std::unique_ptr<std::FILE, FileCloser> OpenToRead(const std::filesystem::path& iPath) {
#ifdef _WIN32
  return std::unique_ptr<std::FILE, FileCloser>(_wfopen(iPath.c_str(), L"rb"));
#else
  return std::unique_ptr<std::FILE, FileCloser>(std::fopen(iPath.c_str(), "rb"));
#endif
}

QOBSceneFile LoadText(const std::string& iText, std::string_view iSource, const QOBStepOptions& iOptions) {
  return QOBIsStepText(iText) ? QOBLoadStep(iText, iSource, iOptions) : QOBLoadScene(iText, iSource);
}
}  // namespace

bool QOBIsStepText(std::string_view iText) noexcept {
  if (iText.substr(0, 3) == "\xEF\xBB\xBF") iText.remove_prefix(3);
  while (!iText.empty() && (iText.front() == ' ' || iText.front() == '\t' || iText.front() == '\n' ||
                            iText.front() == '\r'))
    iText.remove_prefix(1);
  return iText.substr(0, 13) == "ISO-10303-21;";
}

QOBSceneFile QOBLoadSceneOrStepFile(const std::filesystem::path& iPath, const QOBStepOptions& iOptions,
                                    std::size_t iMaxBytes) {
  if (iPath == "-") {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    return LoadText(QOBReadSceneText(stdin, "standard input", iMaxBytes), "standard input", iOptions);
  }
  const std::string source = iPath.string();
  std::error_code error;
  if (std::filesystem::is_directory(iPath, error))
    throw QOBSceneError(QOBSafeText(source) + ": is a directory, not a scene file");
  const auto file = OpenToRead(iPath);
  if (!file) throw QOBSceneError(QOBSafeText(source) + ": cannot open the file (" + std::strerror(errno) + ")");
  return LoadText(QOBReadSceneText(file.get(), source, iMaxBytes), source, iOptions);
}
