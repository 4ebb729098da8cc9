#include "QOBBrowsePicture.h"

#include <unordered_map>
#include <utility>

#include "QOBSceneRelations.h"

namespace {
/// How many positions a mark lists of one output list before it says how
/// many more there are.
constexpr std::size_t kPositionsShown = 3;

/// The keys of the output document whose strings are names of output
/// objects: the single outputs of resolve.
constexpr std::string_view kNameKeys[] = {"reference", "instance"};

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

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
  for (std::size_t position = 1; position <= iEntries.size(); ++position) {
    const std::uint32_t entry = iEntries[position - 1];
    if (entry != QOBBrowseNameLists::kNull && entry <= ioBook.Size()) marks.Add(entry - 1, position);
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

/// The objects to draw, as numbers in scene order; `oAroundMarks` says
/// whether a large scene is drawn around what is marked.
std::vector<std::size_t> Choose(const Numbers& iNumbers, const MarkBook& iBook, bool& oAroundMarks) {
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
  if (objects > QOBBrowsePictureMaxObjects)
    for (std::size_t number : iBook.Marked()) take(number);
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
}  // namespace

QOBBrowsePicture QOBBrowseChoosePicture(QOBBrowseSession& ioSession) {
  const Numbers numbers(ioSession.Scene());
  MarkBook book(numbers.Size());
  MarkInputs(ioSession, numbers, book);
  MarkOutputs(ioSession, numbers, book);
  QOBBrowsePicture picture;
  const std::vector<std::size_t> drawn = Choose(numbers, book, picture.aroundMarks);
  for (std::size_t number : drawn) {
    picture.objects.push_back(numbers.Object(number));
    const QOBBrowseMarks* marks = book.Find(number);
    picture.marks.push_back(marks ? *marks : QOBBrowseMarks{});
  }
  for (std::size_t number = 0; number < numbers.Size(); ++number)
    if (numbers.Object(number)) ++picture.sceneObjects;
  AddEdges(numbers, drawn, picture);
  return picture;
}
