#include "QOBStepStructure.h"

#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Check.hxx>
#include <Message_Printer.hxx>
#include <STEPControl_Reader.hxx>
#include <StepAP214_AppliedDocumentReference.hxx>
#include <StepAP214_DocumentReferenceItem.hxx>
#include <StepAP214_HArray1OfDocumentReferenceItem.hxx>
#include <StepBasic_Document.hxx>
#include <StepBasic_HArray1OfDocument.hxx>
#include <StepBasic_Product.hxx>
#include <StepBasic_ProductDefinition.hxx>
#include <StepBasic_ProductDefinitionFormation.hxx>
#include <StepBasic_ProductDefinitionWithAssociatedDocuments.hxx>
#include <StepData_StepModel.hxx>
#include <StepGeom_Placement.hxx>
#include <StepRepr_CharacterizedDefinition.hxx>
#include <StepRepr_HArray1OfRepresentationItem.hxx>
#include <StepRepr_MappedItem.hxx>
#include <StepRepr_NextAssemblyUsageOccurrence.hxx>
#include <StepRepr_PropertyDefinition.hxx>
#include <StepRepr_Representation.hxx>
#include <StepRepr_RepresentationItem.hxx>
#include <StepRepr_RepresentationRelationshipWithTransformation.hxx>
#include <StepRepr_RepresentedDefinition.hxx>
#include <StepRepr_ShapeRepresentationRelationship.hxx>
#include <StepShape_ShapeDefinitionRepresentation.hxx>
#include <Standard_Failure.hxx>
#include <Standard_OutOfMemory.hxx>
#include <TCollection_HAsciiString.hxx>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <new>
#include <streambuf>
#include <unordered_map>
#include <unordered_set>

#include "QOBStepSilence.h"

#if defined(__linux__)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace QOBStep {
namespace {

/// An input stream's buffer over bytes held elsewhere: the STEP library
/// reads the file's text in place.
class MemoryBuffer final : public std::streambuf {
 public:
  explicit MemoryBuffer(std::string_view iBytes) {
    char* begin = const_cast<char*>(iBytes.data());
    setg(begin, begin, begin + iBytes.size());
  }

 protected:
  pos_type seekoff(off_type iOffset, std::ios_base::seekdir iWay, std::ios_base::openmode) override {
    const off_type base = iWay == std::ios_base::beg ? 0 : iWay == std::ios_base::cur ? gptr() - eback() : egptr() - eback();
    return seekpos(pos_type(base + iOffset), std::ios_base::in);
  }
  pos_type seekpos(pos_type iPosition, std::ios_base::openmode) override {
    const off_type at = iPosition;
    if (at < 0 || at > egptr() - eback()) return pos_type(off_type(-1));
    setg(eback(), eback() + at, egptr());
    return iPosition;
  }
};

/// The file's entity number of an entity of the model.
std::uint64_t Id(const Handle(StepData_StepModel)& iModel, const Handle(Standard_Transient)& iEntity) {
  return static_cast<std::uint64_t>(iModel->IdentLabel(iEntity));
}

/// Refuses entity `#iId` for the reference it makes in its parameter
/// `iParameter`, where the structure needs an entity of type `iExpected`:
/// one the file does not hold, one of another type, or none.
[[noreturn]] void RefuseLink(const Text& iText, std::uint64_t iId, std::size_t iParameter, std::string_view iExpected) {
  const std::string type = TypeOf(iText, iId);
  const Statement* statement = iText.Find(iId);
  const std::string_view raw = statement ? iText.Parameter(*statement, iParameter) : std::string_view();
  if (raw.size() > 1 && raw.front() == '#') {
    const std::uint64_t target = std::strtoull(std::string(raw.substr(1)).c_str(), nullptr, 10);
    if (!iText.Find(target))
      throw QOBSceneError(iText.About(iId, type + " refers to #" + std::to_string(target) +
                                               ", which the file does not hold"));
    throw QOBSceneError(iText.About(iId, type + " refers to #" + std::to_string(target) + ", a " +
                                             TypeOf(iText, target) + ", where a " + std::string(iExpected) +
                                             " belongs"));
  }
  throw QOBSceneError(iText.About(iId, type + " gives no " + std::string(iExpected) + " where one belongs"));
}

/// The decoded string parameter `iParameter` of entity `#iId`, when it is
/// written as a string; `oShownAsBytes` is set when a byte of it could not
/// be read as UTF-8.
std::string StringParameter(const Text& iText, const CodePage& iCodePage, std::uint64_t iId, std::size_t iParameter,
                            bool* oShownAsBytes = nullptr) {
  const Statement* statement = iText.Find(iId);
  return statement ? DecodeString(iText.Parameter(*statement, iParameter), iCodePage, oShownAsBytes) : std::string();
}

/// Whether a name says nothing: empty, or white space alone, which some
/// systems write where an entity has no name (`' '`).
bool IsBlank(std::string_view iName) noexcept {
  return iName.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

/// The name of entity `#iId` (a product, a usage): its decoded `name`
/// (parameter 1), else its `id` (parameter 0); empty when both are blank.
/// `oShownAsBytes` is set when a byte of the name could not be read.
std::string NameOrId(const Text& iText, const CodePage& iCodePage, std::uint64_t iId, bool& oShownAsBytes) {
  for (const std::size_t parameter : {1, 0}) {
    bool shownAsBytes = false;
    if (std::string name = StringParameter(iText, iCodePage, iId, parameter, &shownAsBytes); !IsBlank(name)) {
      oShownAsBytes = shownAsBytes;
      return name;
    }
  }
  return {};
}

/// What the STEP library's failure `iFail` for entity `#iId` says in the
/// file's terms when it is a reference to an entity of the wrong type
/// ("Parameter n0.5 (product_definition_relationship.related_product_definition)
/// : Entity has illegal type"): `NAUO refers to #21, a
/// PRODUCT_DEFINITION_FORMATION, the wrong type for its
/// related_product_definition`. Empty for any other failure.
std::string WrongType(const Text& iText, std::uint64_t iId, std::string_view iFail) {
  constexpr std::string_view kMarker = "Parameter n0.";
  const std::size_t marker = iFail.find(kMarker);
  const Statement* statement = iText.Find(iId);
  if (marker == std::string_view::npos || iFail.find("illegal type") == std::string_view::npos || !statement)
    return {};
  const std::size_t number = std::strtoull(std::string(iFail.substr(marker + kMarker.size(), 12)).c_str(), nullptr, 10);
  const std::string_view raw = number > 0 ? iText.Parameter(*statement, number - 1) : std::string_view();
  if (raw.size() < 2 || raw.front() != '#') return {};
  const std::uint64_t target = std::strtoull(std::string(raw.substr(1)).c_str(), nullptr, 10);
  std::string_view attribute = iFail.substr(marker);
  const std::size_t open = attribute.find('('), close = attribute.find(')');
  attribute = open < close && close != std::string_view::npos ? attribute.substr(open + 1, close - open - 1)
                                                                : std::string_view();
  attribute.remove_prefix(std::min(attribute.rfind('.') + 1, attribute.size()));
  return TypeOf(iText, iId) + " refers to #" + std::to_string(target) + ", a " + TypeOf(iText, target) +
         ", the wrong type for its " + (attribute.empty() ? "parameter " + std::to_string(number) : std::string(attribute));
}

/// Refuses the file when the STEP library could not parse one of its
/// entities: a syntax error, or parameters that do not fit the entity.
void RefuseErrorEntities(const Handle(StepData_StepModel)& iModel, const Text& iText) {
  const Standard_Integer count = iModel->NbEntities();
  for (Standard_Integer number = 1; number <= count; ++number) {
    if (!iModel->IsErrorEntity(number)) continue;
    const Handle(Interface_Check)& check = iModel->Check(number, Standard_True);
    std::string why = "the STEP library cannot read it";
    if (!check.IsNull() && check->NbFails() > 0) why += " (" + std::string(check->CFail(1)) + ")";
    const std::uint64_t id = Id(iModel, iModel->Value(number));
    if (const Statement* statement = iText.Find(id))
      for (const std::uint64_t target : iText.References(*statement))
        if (!iText.Find(target))
          throw QOBSceneError(iText.About(id, TypeOf(iText, id) + " refers to #" + std::to_string(target) +
                                                  ", which the file does not hold"));
    if (!check.IsNull() && check->NbFails() > 0)
      if (const std::string wrong = WrongType(iText, id, check->CFail(1)); !wrong.empty())
        throw QOBSceneError(iText.About(id, wrong));
    throw QOBSceneError(iText.About(id, TypeOf(iText, id) + ": " + why));
  }
}

/// What the structure reads of the model, entity by entity.
class StructureReader {
 public:
  StructureReader(const Handle(StepData_StepModel)& iModel, const Text& iText, const CodePage& iCodePage)
      : _model(iModel), _text(iText), _codePage(iCodePage) {}

  Structure Read() {
    const Standard_Integer count = _model->NbEntities();
    for (Standard_Integer number = 1; number <= count; ++number) AddProduct(_model->Value(number));
    if (_structure.products.empty()) throw QOBSceneError(_text.About("the file holds no product structure"));
    for (Standard_Integer number = 1; number <= count; ++number) {
      const Handle(Standard_Transient)& entity = _model->Value(number);
      AddUsage(entity);
      AddRelationship(entity);
    }
    for (Standard_Integer number = 1; number <= count; ++number) {
      const Handle(Standard_Transient)& entity = _model->Value(number);
      AddShape(entity);
      AddDocuments(entity);
    }
    Warn();
    return std::move(_structure);
  }

 private:
  void AddProduct(const Handle(Standard_Transient)& iEntity) {
    const Handle(StepBasic_ProductDefinition) definition = Handle(StepBasic_ProductDefinition)::DownCast(iEntity);
    if (definition.IsNull()) return;
    const std::uint64_t id = Id(_model, definition);
    const Handle(StepBasic_ProductDefinitionFormation)& formation = definition->Formation();
    if (formation.IsNull()) RefuseLink(_text, id, 2, "PRODUCT_DEFINITION_FORMATION");
    const Handle(StepBasic_Product)& product = formation->OfProduct();
    if (product.IsNull()) RefuseLink(_text, Id(_model, formation), 2, "PRODUCT");
    const std::uint64_t productId = Id(_model, product);
    std::string name = Name(productId);
    _products[definition.get()] = _structure.products.size();
    _byFormation[formation.get()].push_back(_structure.products.size());
    _byProduct[product.get()].push_back(_structure.products.size());
    _structure.products.push_back(Product{id, productId, std::move(name), {}, false, 0, {}, {}});
    _used.insert(NumberOf(definition));
  }

  void AddUsage(const Handle(Standard_Transient)& iEntity) {
    const Handle(StepRepr_NextAssemblyUsageOccurrence) usage =
        Handle(StepRepr_NextAssemblyUsageOccurrence)::DownCast(iEntity);
    if (usage.IsNull()) return;
    const std::uint64_t id = Id(_model, usage);
    const std::size_t relating = ProductOf(usage->RelatingProductDefinition(), id, 3);
    const std::size_t related = ProductOf(usage->RelatedProductDefinition(), id, 4);
    std::string name = Name(id);
    _structure.products[relating].usages.push_back(_structure.usages.size());
    _structure.products[related].used = true;
    _structure.usages.push_back(Usage{id, relating, related, std::move(name)});
    _used.insert(NumberOf(usage));
  }

  /// The product of a usage's end, or the usage refused for it.
  std::size_t ProductOf(const Handle(StepBasic_ProductDefinition)& iDefinition, std::uint64_t iUsage,
                        std::size_t iParameter) {
    const auto at = iDefinition.IsNull() ? _products.end() : _products.find(iDefinition.get());
    if (at == _products.end()) RefuseLink(_text, iUsage, iParameter, "PRODUCT_DEFINITION");
    return at->second;
  }

  /// Plain relationships between shape representations: the geometry of a
  /// definition's shape may lie in a representation related to it. Those
  /// with a transformation place the shapes of an assembly's parts.
  void AddRelationship(const Handle(Standard_Transient)& iEntity) {
    const Handle(StepRepr_ShapeRepresentationRelationship) relationship =
        Handle(StepRepr_ShapeRepresentationRelationship)::DownCast(iEntity);
    if (relationship.IsNull() || relationship->IsKind(STANDARD_TYPE(StepRepr_RepresentationRelationshipWithTransformation)))
      return;
    const Handle(StepRepr_Representation)& one = relationship->Rep1();
    const Handle(StepRepr_Representation)& two = relationship->Rep2();
    if (one.IsNull() || two.IsNull()) return;
    _related[one.get()].push_back(two.get());
    _related[two.get()].push_back(one.get());
  }

  void AddShape(const Handle(Standard_Transient)& iEntity) {
    const Handle(StepShape_ShapeDefinitionRepresentation) shape =
        Handle(StepShape_ShapeDefinitionRepresentation)::DownCast(iEntity);
    if (shape.IsNull()) return;
    const Handle(StepRepr_PropertyDefinition) property = shape->Definition().PropertyDefinition();
    if (property.IsNull()) return;
    const Handle(StepBasic_ProductDefinition) definition = property->Definition().ProductDefinition();
    if (definition.IsNull()) return;
    const auto at = _products.find(definition.get());
    if (at == _products.end()) return;
    const Handle(StepRepr_Representation)& representation = shape->UsedRepresentation();
    if (representation.IsNull()) RefuseLink(_text, Id(_model, shape), 1, "representation");
    Product& product = _structure.products[at->second];
    if (product.shapeEntity != 0 || !HoldsGeometry(representation.get())) return;
    product.shapeEntity = Id(_model, representation);
    product.shapeType = TypeOf(_text, product.shapeEntity);
  }

  /// Whether a representation, or one related to it, holds geometry: an
  /// item other than a placement (solids, shells, faces, surfaces, curves,
  /// tessellation).
  bool HoldsGeometry(StepRepr_Representation* iRepresentation) {
    std::vector<StepRepr_Representation*> pending{iRepresentation};
    std::unordered_set<StepRepr_Representation*> seen{iRepresentation};
    while (!pending.empty()) {
      StepRepr_Representation* representation = pending.back();
      pending.pop_back();
      if (const Handle(StepRepr_HArray1OfRepresentationItem)& items = representation->Items(); !items.IsNull())
        for (Standard_Integer i = items->Lower(); i <= items->Upper(); ++i) {
          const Handle(StepRepr_RepresentationItem)& item = items->Value(i);
          if (!item.IsNull() && !item->IsKind(STANDARD_TYPE(StepGeom_Placement)) &&
              !item->IsKind(STANDARD_TYPE(StepRepr_MappedItem)))
            return true;
        }
      if (const auto related = _related.find(representation); related != _related.end())
        for (StepRepr_Representation* other : related->second)
          if (seen.insert(other).second) pending.push_back(other);
    }
    return false;
  }

  void AddDocuments(const Handle(Standard_Transient)& iEntity) {
    if (const Handle(StepAP214_AppliedDocumentReference) reference =
            Handle(StepAP214_AppliedDocumentReference)::DownCast(iEntity);
        !reference.IsNull()) {
      const Handle(StepBasic_Document)& document = reference->AssignedDocument();
      if (document.IsNull()) RefuseLink(_text, Id(_model, reference), 0, "DOCUMENT");
      if (const Handle(StepAP214_HArray1OfDocumentReferenceItem)& items = reference->Items(); !items.IsNull())
        for (Standard_Integer i = items->Lower(); i <= items->Upper(); ++i)
          for (std::size_t owner : OwnersOf(items->Value(i).Value())) Attach(document, owner);
      return;
    }
    if (const Handle(StepBasic_ProductDefinitionWithAssociatedDocuments) definition =
            Handle(StepBasic_ProductDefinitionWithAssociatedDocuments)::DownCast(iEntity);
        !definition.IsNull()) {
      if (const Handle(StepBasic_HArray1OfDocument)& documents = definition->DocIds(); !documents.IsNull())
        for (Standard_Integer i = documents->Lower(); i <= documents->Upper(); ++i)
          if (!documents->Value(i).IsNull()) Attach(documents->Value(i), _products.at(definition.get()));
    }
  }

  /// The product definitions a document is attached to through `iItem`: the
  /// definition itself, or those of a formation or a product.
  std::vector<std::size_t> OwnersOf(const Handle(Standard_Transient)& iItem) const {
    if (iItem.IsNull()) return {};
    if (const auto at = _products.find(iItem.get()); at != _products.end()) return {at->second};
    if (const auto at = _byFormation.find(iItem.get()); at != _byFormation.end()) return at->second;
    if (const auto at = _byProduct.find(iItem.get()); at != _byProduct.end()) return at->second;
    return {};
  }

  void Attach(const Handle(StepBasic_Document)& iDocument, std::size_t iOwner) {
    auto [at, added] = _documents.try_emplace(iDocument.get(), _structure.documents.size());
    if (added) {
      const std::uint64_t id = Id(_model, iDocument);
      _structure.documents.push_back(Document{id, TypeOf(_text, id), {}});
    }
    Document& document = _structure.documents[at->second];
    if (std::find(document.owners.begin(), document.owners.end(), iOwner) != document.owners.end()) return;
    document.owners.push_back(iOwner);
    _structure.products[iOwner].documents.push_back(at->second);
  }

  /// The name of a product or usage, noting one whose bytes are no UTF-8.
  std::string Name(std::uint64_t iId) {
    bool shownAsBytes = false;
    std::string name = NameOrId(_text, _codePage, iId, shownAsBytes);
    if (shownAsBytes && _namesShownAsBytes++ == 0) _firstShownAsBytes = iId;
    return name;
  }

  /// ", and so do the names of N more entities", for `iMore` of them.
  static std::string AndSoDo(std::size_t iMore) {
    if (iMore == 0) return {};
    if (iMore == 1) return ", and so does the name of 1 more entity";
    return ", and so do the names of " + std::to_string(iMore) + " more entities";
  }

  /// "line L, #N TYPE", where a warning about entity `#iId` is.
  std::string Place(std::uint64_t iId) const {
    const Statement* statement = _text.Find(iId);
    return (statement ? "line " + std::to_string(statement->line) + ", " : std::string()) + "#" +
           std::to_string(iId) + " " + TypeOf(_text, iId);
  }

  /// The warnings about the structure: the names read without a code page
  /// that are not UTF-8 (once, at the first of them), then the STEP
  /// library's own.
  void Warn() {
    if (_namesShownAsBytes > 0)
      _structure.warnings.push_back(
          {Place(_firstShownAsBytes),
           "its name holds bytes that are not UTF-8, shown as \\xhh" + AndSoDo(_namesShownAsBytes - 1) +
               "; --step-codepage NAME reads them in the code page they were written in"});
    WarnOfTheLibrary();
  }

  /// The STEP library's warnings about the entities of the structure.
  void WarnOfTheLibrary() {
    const Standard_Integer count = _model->NbEntities();
    for (Standard_Integer number = 1; number <= count; ++number) {
      const Handle(Interface_Check)& check = _model->Check(number, Standard_True);
      if (check.IsNull() || (check->NbWarnings() == 0 && check->NbFails() == 0)) continue;
      if (!_used.contains(number)) continue;
      const std::string place = Place(Id(_model, _model->Value(number)));
      for (Standard_Integer i = 1; i <= check->NbFails(); ++i)
        _structure.warnings.push_back({place, std::string(check->CFail(i))});
      for (Standard_Integer i = 1; i <= check->NbWarnings(); ++i)
        _structure.warnings.push_back({place, std::string(check->CWarning(i))});
    }
  }

  Standard_Integer NumberOf(const Handle(Standard_Transient)& iEntity) const { return _model->Number(iEntity); }

  const Handle(StepData_StepModel)& _model;
  const Text& _text;
  const CodePage& _codePage;
  Structure _structure;
  std::unordered_map<const Standard_Transient*, std::size_t> _products;
  std::unordered_map<const Standard_Transient*, std::vector<std::size_t>> _byFormation;
  std::unordered_map<const Standard_Transient*, std::vector<std::size_t>> _byProduct;
  std::unordered_map<const Standard_Transient*, std::size_t> _documents;
  std::unordered_map<StepRepr_Representation*, std::vector<StepRepr_Representation*>> _related;
  /// The model's numbers of the entities the structure is made of.
  std::unordered_set<Standard_Integer> _used;
  /// How many names were shown with bytes that are no UTF-8, and the entity
  /// of the first.
  std::size_t _namesShownAsBytes = 0;
  std::uint64_t _firstShownAsBytes = 0;
};

/// Whether a message of the STEP library says that memory ran out: its
/// allocators' words when malloc fails ("Standard_MMgrRaw::Allocate():
/// malloc failed"), which the parse passes on when it stops for it.
bool SaysOutOfMemory(std::string_view iMessage) noexcept {
  constexpr std::string_view kWords[] = {"malloc failed", "realloc failed", "out of memory", "not enough memory",
                                         "memory realloc failure"};
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (const std::string_view words : kWords) {
    const auto found = std::search(iMessage.begin(), iMessage.end(), words.begin(), words.end(),
                                   [&](char iIn, char iWord) { return lower(iIn) == iWord; });
    if (found != iMessage.end()) return true;
  }
  return false;
}

/// A printer of the STEP library's messages that prints nothing and notes
/// whether one said that memory ran out. The parse catches the exception
/// that its allocator raises then, says so in a message and ends as it
/// ends for a file it cannot read: only the message tells the two apart.
class OutOfMemoryNote final : public Message_Printer {
 public:
  OutOfMemoryNote() { SetTraceLevel(Message_Trace); }
  bool Noted() const noexcept { return _noted; }

 protected:
  void send(const TCollection_AsciiString& iText, const Message_Gravity) const override {
    if (!_noted) _noted = SaysOutOfMemory(std::string_view(iText.ToCString(), iText.Length()));
  }

 private:
  mutable bool _noted = false;
};

/// The memory that the STEP library's parse of a file takes at most, per
/// byte of the file, and once for its setup. Its address space grew by 5.5
/// to 8.6 bytes a byte over files of several CAD systems and generated
/// assemblies of 1 to 15 MB; its heap peaked at 7.5.
constexpr std::size_t kLibraryBytesPerByte = 9;
constexpr std::size_t kLibrarySetupBytes = std::size_t{4} << 20;

/// The address space, in bytes, that the process may still take under its
/// limits of address space (RLIMIT_AS) and of data (RLIMIT_DATA): each limit
/// less what the process holds of it. SIZE_MAX where there is no limit, or
/// where the system does not say. Allocates nothing.
std::size_t AddressSpaceLeft() noexcept {
#if defined(__linux__)
  rlimit space{}, data{};
  if (getrlimit(RLIMIT_AS, &space) != 0) space.rlim_cur = RLIM_INFINITY;
  if (getrlimit(RLIMIT_DATA, &data) != 0) data.rlim_cur = RLIM_INFINITY;
  if (space.rlim_cur == RLIM_INFINITY && data.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  // The sizes in pages: the whole, resident, shared, text, 0, data and stack.
  const int file = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (file < 0) return SIZE_MAX;
  char text[128] = {};
  const ssize_t length = read(file, text, sizeof text - 1);
  close(file);
  unsigned long long pages[6] = {};
  if (length <= 0 || std::sscanf(text, "%llu %llu %llu %llu %llu %llu", &pages[0], &pages[1], &pages[2], &pages[3],
                                 &pages[4], &pages[5]) != 6)
    return SIZE_MAX;
  const unsigned long long page = static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
  const auto left = [](rlim_t iLimit, unsigned long long iHeld) -> std::size_t {
    if (iLimit == RLIM_INFINITY) return SIZE_MAX;
    return iLimit > iHeld ? static_cast<std::size_t>(iLimit - iHeld) : 0;
  };
  return std::min(left(space.rlim_cur, pages[0] * page), left(data.rlim_cur, pages[5] * page));
#else
  return SIZE_MAX;
#endif
}

/// Raises std::bad_alloc unless the limits of the process leave the memory
/// that the STEP library's parse of `iFileBytes` bytes takes. The library
/// does not survive every allocation that fails in it: one in its setup is
/// raised again by the destructors that unwind it, which ends the process,
/// and one in the parser can leave its heap corrupt or crash it. So memory
/// that runs short is found before the library starts, from the limits
/// rather than by allocating: the room is address space, and a heap peak
/// that counted it would not be the parse's.
void MakeRoomForTheLibrary(std::size_t iFileBytes) {
  const std::size_t most = (SIZE_MAX - kLibrarySetupBytes) / kLibraryBytesPerByte;
  if (iFileBytes > most || AddressSpaceLeft() < iFileBytes * kLibraryBytesPerByte + kLibrarySetupBytes)
    throw std::bad_alloc();
}

/// ReadStructure's work, which may raise the STEP library's exceptions.
Structure ReadWithLibrary(std::string_view iBytes, const Text& iText, const CodePage& iCodePage) {
  // The STEP library reads a byte order mark as a syntax error.
  if (iBytes.starts_with("\xEF\xBB\xBF")) iBytes.remove_prefix(3);
  MakeRoomForTheLibrary(iBytes.size());
  MemoryBuffer buffer(iBytes);
  std::istream stream(&buffer);
  STEPControl_Reader reader;
  IFSelect_ReturnStatus status = IFSelect_RetVoid;
  const Handle(OutOfMemoryNote) note = new OutOfMemoryNote();
  bool mallocFailed = false;
  {
    const Silence silence(note);
    errno = 0;
    status = reader.ReadStream("step", stream);
    // The parse's message that memory ran out may itself find no memory and
    // be lost; malloc says ENOMEM all the same. No call sets errno to 0.
    mallocFailed = errno == ENOMEM;
  }
  if (note->Noted() || (status != IFSelect_RetDone && mallocFailed)) throw std::bad_alloc();
  const Handle(StepData_StepModel) model = reader.StepModel();
  if (status != IFSelect_RetDone || model.IsNull())
    throw QOBSceneError(iText.About("the STEP library cannot read the file"));
  RefuseErrorEntities(model, iText);
  return StructureReader(model, iText, iCodePage).Read();
}

}  // namespace

std::string TypeOf(const Text& iText, std::uint64_t iId) {
  const Statement* statement = iText.Find(iId);
  if (!statement) return "entity";
  std::string_view text = iText.Of(*statement);
  text.remove_prefix(std::min(text.find('=') + 1, text.size()));
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n'))
    text.remove_prefix(1);
  const auto word = [](std::string_view iText) {
    std::size_t end = 0;
    while (end < iText.size() && (std::isalnum(static_cast<unsigned char>(iText[end])) || iText[end] == '_')) ++end;
    return iText.substr(0, end);
  };
  if (text.empty() || text.front() != '(') return std::string(word(text));
  // A complex entity: the types of its parts, in order.
  std::string types = "(";
  int depth = 0;
  for (std::size_t at = 1; at < text.size() && depth >= 0; ++at) {
    const char c = text[at];
    if (c == '\'') {
      at = text.find('\'', at + 1);
      if (at == std::string_view::npos) break;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (depth == 0 && std::isalpha(static_cast<unsigned char>(c))) {
      const std::string_view part = word(text.substr(at));
      types += (types.size() > 1 ? " " : "") + std::string(part);
      at += part.size() - 1;
    }
  }
  return types + ")";
}

Structure ReadStructure(std::string_view iBytes, const Text& iText, const CodePage& iCodePage) {
  if (iText.Statements().empty()) throw QOBSceneError(iText.About("the file holds no product structure"));
  // The STEP library raises exceptions of its own, which no caller knows:
  // its allocator's when memory runs out becomes std::bad_alloc, any other
  // the file's refusal with what the library said.
  try {
    return ReadWithLibrary(iBytes, iText, iCodePage);
  } catch (const Standard_OutOfMemory&) {
    throw std::bad_alloc();
  } catch (const Standard_Failure& e) {
    const char* const what = e.GetMessageString();
    throw QOBSceneError(iText.About(std::string("the STEP library failed: ") +
                                    (what && *what ? what : e.DynamicType()->Name())));
  }
}

}  // namespace QOBStep
