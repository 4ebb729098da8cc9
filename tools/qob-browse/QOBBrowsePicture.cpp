#include "QOBBrowsePicture.h"

#include <optional>
#include <unordered_map>
#include <utility>

#include "QOBBrowseOutput.h"
#include "QOBSafeText.h"
#include "QOBSceneRelations.h"

namespace {
/// How many positions a mark lists of one output list before it says how
/// many more there are.
constexpr std::size_t kPositionsShown = 3;

/// The keys of the output document whose strings are names of output
/// objects: the single outputs of resolve.
constexpr std::string_view kNameKeys[] = {"reference", "instance"};

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

/// How many of an object's `supports` its attributes show.
constexpr std::size_t kSupportsShown = 4;

/// The result codes an object may be given, by their keys in the scene.
const std::pair<const char*, QOBMemField<HRESULT>> kCodes[] = {
    {"supportsResult", &QOBMemRareFields::supportsResult},
    {"repOccurrencesResult", &QOBMemObject::repOccurrencesResult},
    {"childNavigationsResult", &QOBMemRareFields::childNavigationsResult},
    {"listComponentsResult", &QOBMemRareFields::listComponentsResult},
};

/// A result code as the scene writes it: its name, or the number.
std::string CodeText(HRESULT iCode) {
  const QOBBrowseJson result = QOBBrowseResult(iCode);
  const QOBBrowseJson& name = result["name"];
  return name.is_string() ? name.get<std::string>() : std::to_string(iCode);
}

std::string SupportsText(const QOBMemObject& iObject) {
  std::string text;
  std::size_t shown = 0;
  for (const std::string& type : iObject.Rare().supports) {
    if (shown == kSupportsShown) break;
    text += (shown++ ? ", " : "") + QOBSafeText(type);
  }
  if (const std::size_t total = iObject.Rare().supports.size(); total > shown)
    text += " and " + std::to_string(total - shown) + " more";
  return text;
}

/// The scene's objects by number (their index in the scene), and back.
class Numbers {
 public:
  explicit Numbers(const QOBMemScene& iScene) : _scene(iScene) {}
  std::size_t Size() const noexcept { return _scene.Objects().size(); }
  const QOBMemObject* Object(std::size_t iNumber) const noexcept { return _scene.Objects()[iNumber]; }
  /// The number of `iObject`; kNone for null or an object of another scene.
  std::size_t Of(const QOBMemObject* iObject) const noexcept {
    return _scene.Holds(iObject) ? iObject->Index() : kNone;
  }

 private:
  const QOBMemScene& _scene;
};

/// The marks of the objects that have any, by object number, in the order
/// they were first marked.
class MarkBook {
 public:
  explicit MarkBook(std::size_t iObjects) : _slots(iObjects, kNone) {}

  QOBBrowseMarks& Of(std::size_t iNumber) {
    if (_slots[iNumber] == kNone) {
      _slots[iNumber] = _marks.size();
      _marks.emplace_back();
      _marked.push_back(iNumber);
    }
    return _marks[_slots[iNumber]];
  }
  /// The marks of an object, or null.
  const QOBBrowseMarks* Find(std::size_t iNumber) const {
    return _slots[iNumber] == kNone ? nullptr : &_marks[_slots[iNumber]];
  }
  /// How many objects the scene has.
  std::size_t Size() const noexcept { return _slots.size(); }
  /// The objects marked, in the order they were first marked.
  const std::vector<std::size_t>& Marked() const noexcept { return _marked; }

 private:
  std::vector<std::size_t> _slots;
  std::vector<QOBBrowseMarks> _marks;
  std::vector<std::size_t> _marked;
};

/// Writes the marks of one output list, or of one argument that names
/// several objects, with the positions it holds each at: "items #3, #7, #9
/// and 12 more".
class PositionMarks {
 public:
  /// `iMarks` chooses the inputs or the outputs of an object's marks.
  PositionMarks(MarkBook& ioBook, std::vector<std::string> QOBBrowseMarks::*iMarks, std::string iList)
      : _book(ioBook), _marks(iMarks), _list(std::move(iList)) {}

  void Add(std::size_t iNumber, std::size_t iPosition) {
    std::vector<std::string>& marks = _book.Of(iNumber).*_marks;
    auto [where, first] = _written.try_emplace(iNumber, marks.size(), 0);
    auto& [mark, count] = where->second;
    if (first)
      marks.push_back(_list + " #" + std::to_string(iPosition));
    else if (count < kPositionsShown)
      marks[mark] += ", #" + std::to_string(iPosition);
    ++count;
  }
  /// Says how many positions each mark left out.
  void Finish() {
    for (const auto& [number, markAndCount] : _written)
      if (const auto& [mark, count] = markAndCount; count > kPositionsShown)
        (_book.Of(number).*_marks)[mark] += " and " + std::to_string(count - kPositionsShown) + " more";
  }

 private:
  MarkBook& _book;
  std::vector<std::string> QOBBrowseMarks::*_marks;
  std::string _list;
  /// Per object: which of its marks is this list's, and how many positions
  /// the list holds it at.
  std::unordered_map<std::size_t, std::pair<std::size_t, std::size_t>> _written;
};

/// Marks the objects the command's arguments named: "NODE"; an argument
/// given more than once ("--preset") with the positions of its objects.
void MarkInputs(const QOBBrowseSession& iSession, const Numbers& iNumbers, MarkBook& ioBook) {
  std::unordered_map<std::string, std::size_t> given;
  for (const auto& [argument, object] : iSession.Inputs()) ++given[argument];
  std::unordered_map<std::string, std::pair<PositionMarks, std::size_t>> lists;
  for (const auto& [argument, object] : iSession.Inputs()) {
    auto& [marks, position] =
        lists.try_emplace(argument, PositionMarks(ioBook, &QOBBrowseMarks::inputs, argument), 0).first->second;
    ++position;
    const std::size_t number = iNumbers.Of(object);
    if (number == kNone) continue;
    if (given[argument] > 1)
      marks.Add(number, position);
    else
      ioBook.Of(number).inputs.push_back(argument);
  }
  for (auto& [argument, marksAndPosition] : lists) marksAndPosition.first.Finish();
}

/// Marks the objects of one output list with their positions.
void MarkList(const std::string& iList, const std::vector<std::uint32_t>& iEntries, MarkBook& ioBook) {
  PositionMarks marks(ioBook, &QOBBrowseMarks::outputs, iList);
  bool QOBBrowseMarks::*fill = iList == "items" ? &QOBBrowseMarks::inItems
                               : iList == "items3d" ? &QOBBrowseMarks::inItems3d
                                                    : nullptr;
  for (std::size_t position = 1; position <= iEntries.size(); ++position) {
    const std::uint32_t entry = iEntries[position - 1];
    if (entry == QOBBrowseNameLists::kNull || entry > ioBook.Size()) continue;
    marks.Add(entry - 1, position);
    if (fill) ioBook.Of(entry - 1).*fill = true;
  }
  marks.Finish();
}

bool IsNameKey(std::string_view iKey) {
  for (std::string_view key : kNameKeys)
    if (iKey == key) return true;
  return false;
}

/// Marks the objects of the output document: the entries of its lists, and
/// the single outputs named under kNameKeys. Walks the document without
/// recursion; a member's path joins the keys above it with '.'.
void MarkOutputs(QOBBrowseSession& ioSession, const Numbers& iNumbers, MarkBook& ioBook) {
  std::vector<std::pair<const QOBBrowseJson*, std::string>> pending = {{&ioSession.Output(), ""}};
  while (!pending.empty()) {
    const QOBBrowseJson* value = pending.back().first;
    const std::string path = std::move(pending.back().second);
    pending.pop_back();
    if (!value->is_object()) continue;
    // In reverse, so that members come off the stack in document order.
    std::vector<std::pair<const QOBBrowseJson*, std::string>> members;
    for (const auto& [key, member] : value->items()) {
      const std::string memberPath = path.empty() ? key : path + "." + key;
      if (const std::vector<std::uint32_t>* list = ioSession.Lists().Kept(member)) {
        MarkList(memberPath, *list, ioBook);
      } else if (member.is_string() && IsNameKey(key)) {
        const std::size_t number = iNumbers.Of(ioSession.Scene().Find(member.get<std::string>()));
        if (number != kNone) ioBook.Of(number).outputs.push_back(memberPath);
      } else if (member.is_object()) {
        members.emplace_back(&member, memberPath);
      }
    }
    pending.insert(pending.end(), members.rbegin(), members.rend());
  }
}

/// Whether the command is one of the root listings, which start from the
/// frame and the helper.
bool ListsRoots(QOBBrowseSession& ioSession) {
  const QOBBrowseJson& output = ioSession.Output();
  const auto command = output.find("command");
  return command != output.end() && command->is_string() &&
         (*command == "roots" || *command == "copy-roots");
}

/// The objects that the frame and the helper name, in the order the root
/// listings meet them; some may be null.
std::vector<const QOBMemObject*> FrameObjects(const QOBBrowseSession& iSession) {
  const QOBMemFrame& frame = iSession.Scene().frame;
  std::vector<const QOBMemObject*> objects = {frame.navigatorRoot, frame.content};
  for (const auto& [content, roots] : iSession.HelperAnswers().roots) objects.insert(objects.end(), roots.begin(), roots.end());
  for (const auto& [type, components] : iSession.HelperAnswers().types)
    objects.insert(objects.end(), components.begin(), components.end());
  return objects;
}

/// The objects to draw, as numbers in scene order; `oAroundMarks` says
/// whether a large scene is drawn around what is marked. `iFirst` are taken
/// right after the marked objects.
std::vector<std::size_t> Choose(const Numbers& iNumbers, const MarkBook& iBook,
                                const std::vector<const QOBMemObject*>& iFirst, bool& oAroundMarks) {
  std::vector<bool> chosen(iNumbers.Size(), false);
  std::size_t count = 0;
  const auto take = [&](std::size_t iNumber) {
    if (count < QOBBrowsePictureMaxObjects && !chosen[iNumber] && iNumbers.Object(iNumber)) {
      chosen[iNumber] = true;
      ++count;
    }
  };
  std::size_t objects = 0;
  for (std::size_t number = 0; number < iNumbers.Size(); ++number) objects += iNumbers.Object(number) ? 1 : 0;
  if (objects > QOBBrowsePictureMaxObjects) {
    for (std::size_t number : iBook.Marked()) take(number);
    for (const QOBMemObject* object : iFirst)
      if (const std::size_t number = iNumbers.Of(object); number != kNone) take(number);
  }
  oAroundMarks = count > 0;
  if (count == 0)
    for (std::size_t number = 0; number < iNumbers.Size(); ++number) take(number);
  // The neighbours of what is marked, along a relation either way.
  const std::vector<bool> marked = chosen;
  for (std::size_t number = 0; number < iNumbers.Size() && count < QOBBrowsePictureMaxObjects; ++number) {
    const QOBMemObject* object = iNumbers.Object(number);
    if (!object) continue;
    for (std::size_t relation = 0; relation < QOBSceneRelationCount; ++relation)
      for (const QOBMemObject* target : QOBSceneRelationTargets(*object, relation)) {
        const std::size_t other = iNumbers.Of(target);
        if (other == kNone) continue;
        if (marked[number]) take(other);
        if (marked[other]) take(number);
      }
  }
  std::vector<std::size_t> drawn;
  for (std::size_t number = 0; number < iNumbers.Size(); ++number)
    if (chosen[number]) drawn.push_back(number);
  return drawn;
}

/// The edges between the objects drawn, each relation's entries naming the
/// same object merged into one.
void AddEdges(const Numbers& iNumbers, const std::vector<std::size_t>& iDrawn, QOBBrowsePicture& ioPicture) {
  std::unordered_map<std::size_t, std::size_t> positions;
  for (std::size_t position = 0; position < iDrawn.size(); ++position) positions.emplace(iDrawn[position], position);
  std::unordered_map<std::size_t, std::size_t> edgeTo;  // target position -> edge, for one relation
  for (std::size_t from = 0; from < iDrawn.size(); ++from) {
    const QOBMemObject& object = *iNumbers.Object(iDrawn[from]);
    for (std::size_t relation = 0; relation < QOBSceneRelationCount; ++relation) {
      edgeTo.clear();
      for (const QOBMemObject* target : QOBSceneRelationTargets(object, relation)) {
        std::size_t to = QOBBrowseEdge::kNull;
        if (target) {
          const auto where = positions.find(iNumbers.Of(target));
          if (where == positions.end()) continue;
          to = where->second;
        }
        if (const auto edge = edgeTo.find(to); edge != edgeTo.end()) {
          ++ioPicture.edges[edge->second].count;
        } else if (ioPicture.edges.size() < QOBBrowsePictureMaxEdges) {
          edgeTo.emplace(to, ioPicture.edges.size());
          ioPicture.edges.push_back({from, to, relation, 1});
          ioPicture.drawsNull = ioPicture.drawsNull || !target;
        } else {
          ++ioPicture.edgesLeftOut;
        }
      }
    }
  }
}
/// Draws the frame and the helper of a root listing into `ioPicture`, with
/// the road the listing takes: the navigator window when there is one, else
/// the frame layout's window, whose content object the helper lists the
/// roots of.
class FrameSketch {
 public:
  FrameSketch(const QOBBrowseSession& iSession, const Numbers& iNumbers, const std::vector<std::size_t>& iDrawn,
              QOBBrowsePicture& ioPicture)
      : _session(iSession), _numbers(iNumbers), _picture(ioPicture) {
    for (std::size_t position = 0; position < iDrawn.size(); ++position) _positions.emplace(iDrawn[position], position);
  }

  void Draw() {
    const QOBMemFrame& frame = _session.Scene().frame;
    const bool navigator = frame.navigatorWindow;
    if (navigator) {
      const std::size_t window = _Part("navigator window", "");
      _ToObject(window, frame.navigatorRoot, "root");
    }
    if (frame.layout) {
      const std::size_t layout = _Part("frame layout", navigator ? "not used: the navigator window comes first" : "");
      if (frame.layoutWindow) {
        const std::size_t window = _Part("window", _picture.frame[layout].unused);
        _picture.frameEdges.push_back({layout, true, window, "window", 1});
        _ToObject(window, frame.content, "content");
      }
    }
    _Helper(navigator);
    _picture.road = Road(frame);
  }

 private:
  static std::string Road(const QOBMemFrame& iFrame) {
    if (iFrame.navigatorWindow)
      return "navigator road: the navigator window's root; the layout and the helper's roots are not used";
    if (!iFrame.layout) return "frame road, without a frame layout: nothing is listed";
    if (!iFrame.layoutWindow) return "frame road, with a layout that has no window: nothing is listed";
    return "frame road: the window's content object, and the roots the helper lists for it";
  }

  std::size_t _Part(std::string iName, std::string iUnused) {
    _picture.frame.push_back({std::move(iName), std::move(iUnused)});
    return _picture.frame.size() - 1;
  }

  /// The position of an object drawn, QOBBrowseEdge::kNull for null;
  /// nothing for an object not drawn.
  std::optional<std::size_t> _Position(const QOBMemObject* iObject) const {
    if (!iObject) return QOBBrowseEdge::kNull;
    const auto where = _positions.find(_numbers.Of(iObject));
    if (where == _positions.end()) return std::nullopt;
    return where->second;
  }

  void _ToObject(std::size_t iPart, const QOBMemObject* iObject, std::string iLabel) {
    const std::optional<std::size_t> to = _Position(iObject);
    if (!to) return;
    _picture.drawsNull = _picture.drawsNull || !iObject;
    _picture.frameEdges.push_back({iPart, false, *to, std::move(iLabel), 1});
  }

  /// One edge from `iPart` per object the entries name, with their count.
  void _ToObjects(std::size_t iPart, const std::vector<const QOBMemObject*>& iEntries, const std::string& iLabel) {
    std::unordered_map<std::size_t, std::size_t> edgeTo;
    for (const QOBMemObject* entry : iEntries) {
      const std::optional<std::size_t> to = _Position(entry);
      if (!to) continue;
      if (const auto edge = edgeTo.find(*to); edge != edgeTo.end()) {
        ++_picture.frameEdges[edge->second].count;
        continue;
      }
      edgeTo.emplace(*to, _picture.frameEdges.size());
      _ToObject(iPart, entry, iLabel);
    }
  }

  /// The helper, with the roots it lists for each content object (in scene
  /// order) and the components it says are of each type.
  void _Helper(bool iNavigator) {
    const QOBSceneHelperAnswers& answers = _session.HelperAnswers();
    if (answers.roots.empty() && answers.types.empty()) return;
    const std::size_t helper =
        _Part("helper", iNavigator && !answers.roots.empty() ? "roots not used: the navigator window comes first" : "");
    for (const QOBMemObject* object : _session.Scene().Objects())
      if (const auto where = object ? answers.roots.find(object) : answers.roots.end(); where != answers.roots.end())
        _ToObjects(helper, {where->second.begin(), where->second.end()}, "roots of " + std::string(object->Name()));
    for (const auto& [type, components] : answers.types) _ToObjects(helper, components, "of type " + type);
  }

  const QOBBrowseSession& _session;
  const Numbers& _numbers;
  QOBBrowsePicture& _picture;
  std::unordered_map<std::size_t, std::size_t> _positions;
};
}  // namespace

std::vector<std::string> QOBBrowseAttributes(const QOBMemObject& iObject) {
  std::vector<std::string> attributes;
  const QOBMemRareFields& rare = iObject.Rare();
  if (!rare.plmType.empty()) attributes.push_back("plmType: " + QOBSafeText(rare.plmType));
  if (!rare.alias.empty()) attributes.push_back("alias: " + QOBSafeQuote(rare.alias));
  if (!rare.supports.empty()) attributes.push_back("supports: " + SupportsText(iObject));
  if (iObject.onceInstanciable) attributes.push_back("onceInstanciable");
  if (!iObject.baseObject) attributes.push_back("baseObject: false");
  for (const auto& [key, member] : kCodes)
    if (member.Of(iObject) != S_OK) attributes.push_back(std::string(key) + ": " + CodeText(member.Of(iObject)));
  return attributes;
}

QOBBrowsePicture QOBBrowseChoosePicture(QOBBrowseSession& ioSession) {
  const Numbers numbers(ioSession.Scene());
  MarkBook book(numbers.Size());
  MarkInputs(ioSession, numbers, book);
  MarkOutputs(ioSession, numbers, book);
  QOBBrowsePicture picture;
  const bool listsRoots = ListsRoots(ioSession);
  const std::vector<std::size_t> drawn =
      Choose(numbers, book, listsRoots ? FrameObjects(ioSession) : std::vector<const QOBMemObject*>{},
             picture.aroundMarks);
  for (std::size_t number : drawn) {
    picture.objects.push_back(numbers.Object(number));
    const QOBBrowseMarks* marks = book.Find(number);
    picture.marks.push_back(marks ? *marks : QOBBrowseMarks{});
  }
  for (std::size_t number = 0; number < numbers.Size(); ++number)
    if (numbers.Object(number)) ++picture.sceneObjects;
  AddEdges(numbers, drawn, picture);
  if (listsRoots) FrameSketch(ioSession, numbers, drawn, picture).Draw();
  return picture;
}
