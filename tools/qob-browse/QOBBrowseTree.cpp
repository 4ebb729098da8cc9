// `tree [NODE]`: the structure of the scene along every relation, read from
// the objects themselves; calls nothing of the library.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QOBBrowseCommands.h"
#include "QOBSceneRelations.h"

namespace {
/// Lines deeper than this many levels are indented as this one and show
/// their level as a number (`[41]`): a chain of 100,000 levels, indented two
/// spaces a level, would take 10^10 spaces.
constexpr std::size_t kIndentedLevels = 40;

/// Stands for the relation of a root line, which comes through none.
constexpr std::size_t kNoRelation = QOBSceneRelationCount;

/// Stands for the parent line of a root, which has none.
constexpr std::size_t kNoParent = SIZE_MAX;

/// What a line of the tree shows of its object.
enum class Shown { Expanded, Again, Cycle, Null };

/// One line of the tree.
struct TreeLine {
  /// 0 for a root.
  std::size_t level;
  /// The relation it comes through, or kNoRelation.
  std::size_t via;
  /// The index of the line it comes from among all lines of the walk, or
  /// kNoParent.
  std::size_t parent;
  const QOBMemObject* object;
  Shown shown;
  /// Whether the lines of the object's relations follow (an expanded object
  /// whose relations yield anything); Close follows them.
  bool opens;
};

/// Walks the trees of a scene depth first, without recursion, and hands
/// their lines to a printer: `Line(line)` for each, `Close(level)` after the
/// lines under one that opens. Each object is expanded once: memory is linear
/// in the objects, lines in the relations' entries.
class TreeWalk {
 public:
  explicit TreeWalk(const QOBMemScene& iScene) : _objects(iScene.Objects()), _states(_objects.size(), Unseen) {}

  /// The tree under `iRoot` (null: the null entry alone).
  template <class Printer>
  void From(const QOBMemObject* iRoot, Printer& ioPrinter) {
    Visit(iRoot, 0, kNoRelation, kNoParent, ioPrinter);
    while (!_path.empty()) {
      Frame& frame = _path.back();
      const QOBMemObject* target = nullptr;
      std::size_t relation = 0;
      if (Next(frame, target, relation)) {
        Visit(target, frame.level + 1, relation, frame.line, ioPrinter);
        continue;
      }
      _states[frame.object->Index()] = Done;
      ioPrinter.Close(frame.level);
      _path.pop_back();
    }
  }

  /// The trees under every object that no other object names, in scene
  /// order; then, while objects are left out (they lie on cycles only), the
  /// tree under the first of them.
  template <class Printer>
  void Whole(Printer& ioPrinter) {
    const std::vector<bool> named = Named();
    for (std::size_t i = 0; i < _objects.size(); ++i)
      if (_objects[i] && !named[i]) From(_objects[i], ioPrinter);
    for (std::size_t i = 0; i < _objects.size(); ++i)
      if (_objects[i] && _states[i] == Unseen) From(_objects[i], ioPrinter);
  }

 private:
  enum State : std::uint8_t { Unseen, OnPath, Done };

  /// An expanded object on the path, its line, and the next of its
  /// relations' entries.
  struct Frame {
    const QOBMemObject* object;
    std::size_t level;
    std::size_t line;
    std::size_t relation;
    std::size_t entry;
  };

  /// Which objects another object names.
  std::vector<bool> Named() const {
    std::vector<bool> named(_objects.size(), false);
    for (const QOBMemObject* object : _objects) {
      if (!object) continue;
      for (std::size_t relation = 0; relation < QOBSceneRelationCount; ++relation)
        for (const QOBMemObject* target : QOBSceneRelationTargets(*object, relation))
          if (target && target != object) named[target->Index()] = true;
    }
    return named;
  }

  /// Takes the next entry of the frame's relations; false when none is left.
  static bool Next(Frame& ioFrame, const QOBMemObject*& oTarget, std::size_t& oRelation) {
    for (; ioFrame.relation < QOBSceneRelationCount; ++ioFrame.relation, ioFrame.entry = 0) {
      const auto targets = QOBSceneRelationTargets(*ioFrame.object, ioFrame.relation);
      if (ioFrame.entry < targets.size()) {
        oTarget = targets[ioFrame.entry++];
        oRelation = ioFrame.relation;
        return true;
      }
    }
    return false;
  }

  /// Shows `iObject` on a line, and goes on under it if it is met first.
  template <class Printer>
  void Visit(const QOBMemObject* iObject, std::size_t iLevel, std::size_t iVia, std::size_t iParent,
             Printer& ioPrinter) {
    const std::size_t line = _lines++;
    if (!iObject) return ioPrinter.Line(TreeLine{iLevel, iVia, iParent, nullptr, Shown::Null, false});
    State& state = _states[iObject->Index()];
    if (state != Unseen)
      return ioPrinter.Line(
          TreeLine{iLevel, iVia, iParent, iObject, state == OnPath ? Shown::Cycle : Shown::Again, false});
    const bool opens = QOBSceneHasTargets(*iObject);
    ioPrinter.Line(TreeLine{iLevel, iVia, iParent, iObject, Shown::Expanded, opens});
    state = opens ? OnPath : Done;
    if (opens) _path.push_back(Frame{iObject, iLevel, line, 0, 0});
  }

  const std::vector<QOBMemObject*>& _objects;
  std::vector<State> _states;
  std::vector<Frame> _path;
  /// The lines shown so far, over every tree of the walk.
  std::size_t _lines = 0;
};

/// The entry of the name lists that stands for a scene object.
std::uint32_t Entry(const QOBMemObject& iObject) { return static_cast<std::uint32_t>(iObject.Index() + 1); }

/// The indentation of a line at `iLevel` below a part indented by `iIndent`.
std::size_t LineIndent(int iIndent, std::size_t iLevel) {
  return static_cast<std::size_t>(iIndent) + 2 + 2 * std::min(iLevel, kIndentedLevels);
}

/// Prints the tree for people: a line per entry, `RELATION: NAME`, indented
/// by its level.
class TextPrinter {
 public:
  TextPrinter(QOBBrowseWriter& oOut, int iIndent, const QOBBrowseNameLists& iLists)
      : _out(oOut), _indent(iIndent), _lists(iLists) {}

  void Line(const TreeLine& iLine) {
    if (!_lines++) _out << '\n';
    _out.Spaces(LineIndent(_indent, iLine.level));
    if (iLine.level > kIndentedLevels) _out << '[' << iLine.level << "] ";
    if (iLine.via != kNoRelation) _out << QOBSceneRelations()[iLine.via].key << ": ";
    _out << (iLine.object ? _lists.SafeText(Entry(*iLine.object)) : std::string_view("null"));
    if (iLine.shown == Shown::Again) _out << " (again)";
    if (iLine.shown == Shown::Cycle) _out << " (cycle)";
    _out << '\n';
  }
  void Close(std::size_t) {}
  void End() {
    if (!_lines) _out << " (empty)\n";
  }

 private:
  QOBBrowseWriter& _out;
  int _indent;
  const QOBBrowseNameLists& _lists;
  std::size_t _lines = 0;
};

/// Writes the tree as JSON: one flat array of its lines, in order, each an
/// object on a line of its own. The tree's shape is in each line's depth and
/// the index of its parent line, not in nesting: a chain of any depth nests
/// no deeper than a single level, which every JSON reader takes.
class JsonPrinter {
 public:
  JsonPrinter(QOBBrowseWriter& oOut, int iIndent, const QOBBrowseNameLists& iLists)
      : _out(oOut), _indent(iIndent), _lists(iLists) {
    _out << '[';
  }

  void Line(const TreeLine& iLine) {
    _out << (_any ? ",\n" : "\n");
    _out.Spaces(static_cast<std::size_t>(_indent) + 2);
    _out << "{\"name\": ";
    if (iLine.object)
      _lists.WriteJsonText(Entry(*iLine.object), _out);
    else
      _out << "null";
    _out << ", \"relation\": ";
    if (iLine.via != kNoRelation)
      _out << '"' << QOBSceneRelations()[iLine.via].key << '"';
    else
      _out << "null";
    _out << ", \"depth\": " << iLine.level << ", \"parent\": ";
    if (iLine.parent != kNoParent)
      _out << iLine.parent;
    else
      _out << "null";
    if (iLine.shown == Shown::Again) _out << ", \"again\": true";
    if (iLine.shown == Shown::Cycle) _out << ", \"cycle\": true";
    _out << '}';
    _any = true;
  }
  void Close(std::size_t) {}
  void End() {
    if (_any) {
      _out << '\n';
      _out.Spaces(static_cast<std::size_t>(_indent));
    }
    _out << ']';
  }

 private:
  QOBBrowseWriter& _out;
  int _indent;
  const QOBBrowseNameLists& _lists;
  bool _any = false;
};

/// The tree in the output document, walked as it is printed.
class TreePart final : public QOBBrowsePart {
 public:
  /// `iRoot`: the object the tree starts at (null for the null entry), or
  /// none for the trees of the whole scene.
  TreePart(const QOBMemScene& iScene, std::optional<const QOBMemObject*> iRoot, const QOBBrowseNameLists& iLists)
      : _scene(iScene), _root(iRoot), _lists(iLists) {}

  void WriteJson(QOBBrowseWriter& oOut, int iIndent) const override {
    JsonPrinter printer(oOut, iIndent, _lists);
    Walk(printer);
  }
  void PrintText(QOBBrowseWriter& oOut, int iIndent) const override {
    TextPrinter printer(oOut, iIndent, _lists);
    Walk(printer);
  }

 private:
  template <class Printer>
  void Walk(Printer& ioPrinter) const {
    TreeWalk walk(_scene);
    if (_root)
      walk.From(*_root, ioPrinter);
    else
      walk.Whole(ioPrinter);
    ioPrinter.End();
  }

  const QOBMemScene& _scene;
  std::optional<const QOBMemObject*> _root;
  const QOBBrowseNameLists& _lists;
};

struct TreeArguments {
  std::string node;
  CLI::Option* nodeOption = nullptr;
};

void RunTree(QOBBrowseSession& ioSession, const TreeArguments& iArguments) {
  std::optional<const QOBMemObject*> root;
  if (iArguments.nodeOption->count() > 0) root = ioSession.Object("NODE", iArguments.node);
  ioSession.Output()["tree"] = ioSession.KeepPart(std::make_unique<TreePart>(ioSession.Scene(), root, ioSession.Lists()));
}

/// What `tree --help` says of the tree's two forms.
constexpr const char* kTreeForms = R"(Without NODE, the trees start at every object that no other object names, in scene
order, then at the first object they left out (one on cycles only), until every object
is shown. Each line names the relation it comes through and the object: RELATION: NAME.
An object shown before is shown once more as NAME (again) and not expanded, one on the
path above it as NAME (cycle), a null entry as null. Lines deeper than 40 levels are
indented as the 40th and begin with their level: [41].

With --json, "tree" is a flat array of the lines, in the order of the text. Each is
  {"name": NAME, "relation": RELATION, "depth": N, "parent": INDEX}
where INDEX is the position in the array (from 0) of the line it comes from; a root
has "relation": null, "depth": 0 and "parent": null. An object shown before adds
"again": true, one on the path above "cycle": true; a null entry has "name": null.)";
}  // namespace

QOBBrowseRunner QOBBrowseDeclareTree(CLI::App& ioSubcommand) {
  auto arguments = std::make_shared<TreeArguments>();
  arguments->nodeOption = ioSubcommand.add_option(
      "NODE", arguments->node, "the object to show the structure under (an object name, or :null for null)");
  ioSubcommand.footer(kTreeForms);
  return [arguments](QOBBrowseSession& ioSession) { RunTree(ioSession, *arguments); };
}
