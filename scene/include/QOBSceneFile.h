// Scene files: a platform state in JSON, loaded into the in-memory platform.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "QOBMemScene.h"

/// What the caller's QOBPLMRootBrowserHelper answers in a scene (the
/// scene's `helper`).
struct QOBSceneHelperAnswers {
  /// RetrieveRoots: the candidates appended for a content object, in order;
  /// null entries stand for null handles.
  std::map<const QOBMemObject*, std::vector<QOBMemObject*>> roots;
  /// IsComponentOfType: the components that are of each type name.
  std::map<std::string, std::vector<const QOBMemObject*>, std::less<>> types;
};

/// Something in a scene that loads but is likely not what was meant.
struct QOBSceneWarning {
  /// Where it is, as messages name places (`objects.W.alias`).
  std::string place;
  /// What is suspected, in one line of safe text.
  std::string warning;

  friend bool operator==(const QOBSceneWarning&, const QOBSceneWarning&) = default;
};

/// A loaded scene: the platform state and the helper's answers.
struct QOBSceneFile {
  std::unique_ptr<QOBMemScene> scene;
  QOBSceneHelperAnswers helper;
  /// The warnings about `plmTypes` and `knowledgeTypes`, found while loading
  /// (the scene keeps no list of those names); QOBSceneWarnings gives them
  /// with all the others.
  std::vector<QOBSceneWarning> typeWarnings;
  std::vector<std::string> sources;
  void SetSource(const QOBMemObject& iObject, std::string iSource) {
    if (sources.size() <= iObject.Index()) sources.resize(iObject.Index() + 1);
    sources[iObject.Index()] = std::move(iSource);
  }
  void AddPLMType(std::string iType, std::optional<std::string> iParent) { scene->AddPLMType(std::move(iType), std::move(iParent)); }
};

/// A scene that is not as the format says. what() is the whole line to
/// print, for instance
/// `bike.json: objects.O1.childOccurrences[1]: no object named "O9"`.
class QOBSceneError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The largest scene that is read: 1 GiB.
inline constexpr std::size_t QOBSceneMaxBytes = std::size_t{1} << 30;

/// Loads a scene from JSON text. `iSource` names the text in messages (a
/// file name, or "<scene>" for text given in code). Text holding a NUL byte,
/// or a string holding U+0000, is refused.
QOBSceneFile QOBLoadScene(std::string_view iText, std::string_view iSource = "<scene>");

/// Reads the text of a scene from `iStream` to its end. Refuses, naming
/// `iSource`, a read error with the system's reason, a NUL byte as soon as
/// it is read, and a text longer than `iMaxBytes` (the read stops there).
std::string QOBReadSceneText(std::FILE* iStream, std::string_view iSource, std::size_t iMaxBytes = QOBSceneMaxBytes);

/// Every warning about a loaded scene, each once: strings that differ only a
/// little from a name the library looks for (the alias of a selection, the
/// working-area marker of an alias, the folder knowledge types, the
/// simulation type of the helper, the document types), then the objects
/// that nothing names (neither the frame nor the helper nor a relation of
/// another object). Linear in the size of the scene.
std::vector<QOBSceneWarning> QOBSceneWarnings(const QOBSceneFile& iFile);

/// The keys the loader takes, by level of the document: "top", "object"
/// (an entry of `objects`), "navigatorWindow", "layout", "window" (that of
/// the layout) and "helper". Any other key is refused.
const std::map<std::string_view, std::vector<std::string_view>, std::less<>>& QOBSceneKeys();

/// ` (did you mean "NAME"?)` naming the object of `iScene` nearest to
/// `iName`, which no object has; nothing when none is near. Looks at each
/// object once, cheaply.
std::string QOBDidYouMeanObject(const QOBMemScene& iScene, std::string_view iName);

/// Loads a scene file; the path `-` reads standard input (in binary mode),
/// named "standard input" in messages. The read is refused past `iMaxBytes`.
QOBSceneFile QOBLoadSceneFile(const std::filesystem::path& iPath, std::size_t iMaxBytes = QOBSceneMaxBytes);
