// qob-make-step DESCRIPTION OUTPUT [--file-name NAME]
//
// Writes the assembly that a JSON description gives as a STEP file, with
// Open CASCADE's XCAF writer: the project's STEP samples
// (scripts/make-step-samples) and the assemblies of the STEP read
// benchmark are made with it.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "QOBMakeStep.h"
#include "QOBSafeText.h"
#include "QOBSceneFile.h"

namespace {
// The numbers are repeated in kHelpFooter and are what calling scripts see, so change both
// together. Status 1 also covers an unexpected exception caught in main.
enum Status { kDone = 0, kBadCommandLine = 1, kRefused = 2, kOutputFailed = 5 };

constexpr const char* kHelpFooter = R"(DESCRIPTION is a JSON file of parts and assemblies (examples/step/README.md
says what it holds), or - for standard input. OUTPUT is the STEP file to
write, or - for standard output. The same description gives the same bytes.

Exit status:
  0  done
  1  the command line is wrong
  2  the description is refused: the line says where and why
  5  the output could not be written

Example:
  qob-make-step examples/step/bench-vise.json bench-vise.stp)";

// unique_ptr doesn't call its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(std::FILE* iFile) const noexcept { std::fclose(iFile); }
};

// Messages go to standard error because standard output may be carrying the STEP bytes when OUTPUT
// is `-`.
void Refuse(const std::string& iWhat) { std::cerr << "qob-make-step: " << QOBSafeText(iWhat, 0) << '\n'; }

// Failures here are thrown as QOBSceneError, which Main turns into status 2, the same as a refused
// description. Standard input is passed on without a FileCloser, so it stays open.
std::string ReadDescription(const std::string& iPath) {
  if (iPath == "-") return QOBReadSceneText(stdin, "standard input");
  std::error_code error;
  // On Linux, fopen opens a directory for reading without complaint and only the read fails, so
  // this is tested first. With the error_code overload a failed lookup doesn't throw; it gives
  // false and leaves fopen to report the reason.
  if (std::filesystem::is_directory(iPath, error)) throw QOBSceneError(QOBSafeText(iPath) + ": is a directory");
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(iPath.c_str(), "rb"));
  if (!file) throw QOBSceneError(QOBSafeText(iPath) + ": cannot open the file (" + std::strerror(errno) + ")");
  return QOBReadSceneText(file.get(), iPath);
}

/// Writes the file whole or not at all: into a file beside it, then renamed.
bool Write(const std::string& iPath, const std::string& iBytes) {
  if (iPath == "-") {
    // The flush comes before the test below, so that a failure to pass on buffered bytes is
    // noticed too.
    std::cout.write(iBytes.data(), static_cast<std::streamsize>(iBytes.size())).flush();
    if (std::cout) return true;
    Refuse("cannot write to standard output");
    return false;
  }
  const std::filesystem::path path(iPath);
  // `out/vise.stp` is first written as `out/vise.stp.partial`: in the same directory, so that the
  // rename stays within one file system.
  std::filesystem::path partial = path;
  partial += ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(iBytes.data(), static_cast<std::streamsize>(iBytes.size()));
    // Closing flushes the last bytes and records a failure in the stream, which the destructor
    // would swallow. The one test below thus covers opening, writing and closing.
    out.close();
    if (!out) {
      // Taken before the removal, which may change errno. When it is 0, the message leaves the
      // reason out.
      const int error = errno;
      std::error_code ignored;
      std::filesystem::remove(partial, ignored);
      Refuse(QOBSafeText(iPath) + ": cannot write the file" + (error ? std::string(" (") + std::strerror(error) + ")" : ""));
      return false;
    }
  }
  std::error_code error;
  // An existing output is replaced only here, once all the bytes have been written and the partial
  // file is closed.
  std::filesystem::rename(partial, path, error);
  if (!error) return true;
  std::filesystem::remove(partial, error);
  Refuse(QOBSafeText(iPath) + ": cannot write the file (" + error.message() + ")");
  return false;
}

int Main(int argc, char** argv) {
  CLI::App app{"Writes the assembly of a JSON description as a STEP file, with Open CASCADE's XCAF writer.",
               "qob-make-step"};
  app.footer(kHelpFooter);
  std::string description, output, fileName;
  app.add_option("DESCRIPTION", description, "the description (JSON), - for standard input")->required();
  app.add_option("OUTPUT", output, "the STEP file to write, - for standard output")->required();
  app.add_option("--file-name", fileName, "the name that the header's FILE_NAME gives (default: OUTPUT's own name)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // CallForHelp derives from ParseError, so its handler must stand first; otherwise --help would
    // be reported as a wrong command line.
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    Refuse(std::string(e.what()) + " (see qob-make-step --help)");
    return kBadCommandLine;
  }
  // `out/vise.stp` gives `vise.stp`; standard output has no name to take, so the name stays empty.
  if (fileName.empty()) fileName = output == "-" ? "" : std::filesystem::path(output).filename().string();
  std::string bytes;
  try {
    const std::string source = description == "-" ? "standard input" : description;
    // The bytes are complete in memory before Write is called, so a refused description leaves an
    // existing output untouched.
    bytes = QOBMakeStep(QOBReadStepDescription(ReadDescription(description), source), fileName, source);
  } catch (const QOBSceneError& e) {
    Refuse(e.what());
    return kRefused;
  } catch (const QOBStepMakeError& e) {
    Refuse(e.what());
    return kRefused;
  }
  return Write(output, bytes) ? kDone : kOutputFailed;
}
}  // namespace

int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const std::exception& e) {
    // Nothing should get here; if something does, say what rather than abort.
    Refuse(std::string("internal error: ") + e.what());
    return kBadCommandLine;
  }
}
