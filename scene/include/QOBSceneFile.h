// Scene files: a platform state in JSON, loaded into the in-memory platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "QOBSceneExport.h"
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

/// The keys a scene document gave at each of its levels, in the document's
/// order: what the writer prints back (QOBSceneWriter.h). A key is its
/// number, its position among the keys of its level in QOBSceneKeys(). A
/// scene built in code has none noted.
class QOBSceneKeyOrder {
 public:
  /// A key, by its position among the keys of its level.
  using Key = std::uint8_t;

  /// Starts the keys of the next object: objects are noted in the order of
  /// their index.
  void AddObject() { _objectEnds.push_back(_objectEnds.empty() ? 0 : _objectEnds.back()); }
  /// Notes a key of the object started last.
  void AddObjectKey(Key iKey) {
    _objectKeys.push_back(iKey);
    ++_objectEnds.back();
  }
  /// The keys object number `iIndex` gave; none for an object not noted.
  std::span<const Key> Object(std::size_t iIndex) const noexcept {
    if (iIndex >= _objectEnds.size()) return {};
    const std::uint32_t begin = iIndex == 0 ? 0 : _objectEnds[iIndex - 1];
    return std::span<const Key>(_objectKeys).subspan(begin, _objectEnds[iIndex] - begin);
  }
  /// Notes a key of level `iLevel`, a level of QOBSceneKeys() other than
  /// "object".
  QOBSCENE_EXPORT void AddLevelKey(std::string_view iLevel, Key iKey);
  /// The keys level `iLevel` gave; none for a level not given.
  QOBSCENE_EXPORT std::span<const Key> Level(std::string_view iLevel) const noexcept;

 private:
  /// The keys of every object, one object after the other.
  std::vector<Key> _objectKeys;
  /// Where the keys of each object end in `_objectKeys`, by object index.
  std::vector<std::uint32_t> _objectEnds;
  std::map<std::string, std::vector<Key>, std::less<>> _levels;
};

/// A loaded scene: the platform state and the helper's answers, and what
/// the platform keeps no account of but a scene file says: where objects
/// came from, the names of the types, and the keys the document gave.
///
/// A scene built in code sets its types through AddPLMType and
/// SetKnowledgeTypes, so that the writer finds them, and its objects'
/// sources through SetSource.
struct QOBSceneFile {
  std::unique_ptr<QOBMemScene> scene;
  QOBSceneHelperAnswers helper;
  /// The warnings about `plmTypes` and `knowledgeTypes`, found while loading
  /// (the scene keeps no list of those names); QOBSceneWarnings gives them
  /// with all the others.
  std::vector<QOBSceneWarning> typeWarnings;
  /// Where each object came from (its `source`), by object index: text the
  /// platform ignores. An empty string, or an index past the end, is none.
  std::vector<std::string> sources;
  /// The PLM types given to the scene, each with its parent (none for a
  /// root type). Not the two document types that the loader adds as root
  /// types when a scene does not list them.
  std::map<std::string, std::optional<std::string>, std::less<>> plmTypes;
  /// The knowledge type names given to the scene, in order; none when the
  /// scene keeps the ones it starts with (the three folder types).
  std::optional<std::vector<std::string>> knowledgeTypes;
  /// The keys the document gave; none for a scene built in code.
  QOBSceneKeyOrder keys;

  /// Notes where `iObject`, an object of `scene`, came from; empty for
  /// nowhere.
  QOBSCENE_EXPORT void SetSource(const QOBMemObject& iObject, std::string iSource);
  /// Where `iObject` came from; empty when nothing says.
  QOBSCENE_EXPORT std::string_view Source(const QOBMemObject& iObject) const noexcept;
  /// Declares a PLM type and its parent on `scene`, and notes it.
  QOBSCENE_EXPORT void AddPLMType(std::string iType, std::optional<std::string> iParent);
  /// Replaces the knowledge types of `scene`, and notes them.
  QOBSCENE_EXPORT void SetKnowledgeTypes(std::vector<std::string> iNames);
};

/// A scene that is not as the format says. what() is the whole line to
/// print, for instance
/// `bike.json: objects.O1.childOccurrences[1]: no object named "O9"`.
class QOBSCENE_EXPORT QOBSceneError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The largest scene that is read: 1 GiB.
inline constexpr std::size_t QOBSceneMaxBytes = std::size_t{1} << 30;

/// Loads a scene from JSON text. `iSource` names the text in messages (a
/// file name, or "<scene>" for text given in code). Text holding a NUL byte,
/// or a string holding U+0000, is refused.
QOBSCENE_EXPORT QOBSceneFile QOBLoadScene(std::string_view iText, std::string_view iSource = "<scene>");

/// Reads the text of a scene from `iStream` to its end. Refuses, naming
/// `iSource`, a read error with the system's reason, a NUL byte as soon as
/// it is read, and a text longer than `iMaxBytes` (the read stops there).
QOBSCENE_EXPORT std::string QOBReadSceneText(std::FILE* iStream, std::string_view iSource, std::size_t iMaxBytes = QOBSceneMaxBytes);

/// Every warning about a loaded scene, each once: strings that differ only a
/// little from a name the library looks for (the alias of a selection, the
/// working-area marker of an alias, the folder knowledge types, the
/// simulation type of the helper, the document types); the folder types
/// that the scene's `knowledgeTypes` leaves out, which IsFolder looks up; a
/// navigator window, which hides `layout` and `helper.roots` from root
/// retrieval; then the objects that nothing names (neither the frame nor
/// the helper nor a relation of another object). Linear in the size of the
/// scene, a few passes over its objects: every command of qob-browse runs it.
QOBSCENE_EXPORT std::vector<QOBSceneWarning> QOBSceneWarnings(const QOBSceneFile& iFile);

/// The keys the loader takes, by level of the document: "top", "object"
/// (an entry of `objects`), "navigatorWindow", "layout", "window" (that of
/// the layout) and "helper". Any other key is refused. Each level lists its
/// keys in the order in which the writer gives those that a document did
/// not give: an object's interfaces, its relations, its result codes and
/// other answers, then `source`; the other levels' as the format's tables.
QOBSCENE_EXPORT const std::map<std::string_view, std::vector<std::string_view>, std::less<>>& QOBSceneKeys();

/// ` (did you mean "NAME"?)` naming the object of `iScene` nearest to
/// `iName`, which no object has; nothing when none is near. Looks at each
/// object once, cheaply.
QOBSCENE_EXPORT std::string QOBDidYouMeanObject(const QOBMemScene& iScene, std::string_view iName);

/// Loads a scene file; the path `-` reads standard input (in binary mode),
/// named "standard input" in messages. The read is refused past `iMaxBytes`.
QOBSCENE_EXPORT QOBSceneFile QOBLoadSceneFile(const std::filesystem::path& iPath, std::size_t iMaxBytes = QOBSceneMaxBytes);
