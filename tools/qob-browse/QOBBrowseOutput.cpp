#include "QOBBrowseOutput.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <unordered_map>

#include "QOBResult.h"
#include "QOBSafeText.h"

namespace {
/// The keys of placeholders: no key of the document can hold U+0000.
const std::string kPlaceholderKey = std::string(1, '\0') + "names";
const std::string kPartKey = std::string(1, '\0') + "part";

/// Whether `iValue` is the placeholder of key `iKey`.
bool IsPlaceholder(const QOBBrowseJson& iValue, const std::string& iKey) {
  return iValue.is_object() && iValue.size() == 1 && iValue.contains(iKey);
}

std::string Dump(const QOBBrowseJson& iValue) {
  return iValue.dump(-1, ' ', false, QOBBrowseJson::error_handler_t::replace);
}
}  // namespace

QOBBrowseJson QOBBrowseNameLists::Keep(std::vector<std::uint32_t> iEntries) {
  _lists.push_back(std::move(iEntries));
  return QOBBrowseJson{{kPlaceholderKey, _lists.size() - 1}};
}

namespace {
/// The index a placeholder of key `iKey` holds, below `iSize`; none when
/// `iValue` is no such placeholder.
std::optional<std::size_t> PlaceholderIndex(const QOBBrowseJson& iValue, const std::string& iKey, std::size_t iSize) {
  if (!IsPlaceholder(iValue, iKey) || !iValue[iKey].is_number_unsigned()) return std::nullopt;
  const auto index = iValue[iKey].get<std::size_t>();
  return index < iSize ? std::optional<std::size_t>(index) : std::nullopt;
}
}  // namespace

const std::vector<std::uint32_t>* QOBBrowseNameLists::Kept(const QOBBrowseJson& iValue) const {
  const std::optional<std::size_t> index = PlaceholderIndex(iValue, kPlaceholderKey, _lists.size());
  return index ? &_lists[*index] : nullptr;
}

QOBBrowseJson QOBBrowseNameLists::KeepPart(std::unique_ptr<const QOBBrowsePart> iPart) {
  _parts.push_back(std::move(iPart));
  return QOBBrowseJson{{kPartKey, _parts.size() - 1}};
}

const QOBBrowsePart* QOBBrowseNameLists::KeptPart(const QOBBrowseJson& iValue) const {
  const std::optional<std::size_t> index = PlaceholderIndex(iValue, kPartKey, _parts.size());
  return index ? _parts[*index].get() : nullptr;
}

QOBBrowseJson QOBBrowseNameLists::Name(std::uint32_t iEntry) const {
  if (iEntry == kNull) return nullptr;
  if (iEntry == kForeign) return ":foreign";
  return _Text(iEntry);
}

std::uint32_t QOBBrowseNameLists::_NewForm(std::vector<std::uint32_t>& ioForms, std::size_t iSlot,
                                           std::uint32_t iEntry, Make iMake) const {
  if (ioForms.empty()) ioForms.resize(_names.size() + 2, kUnmade);
  return ioForms[iSlot] = (this->*iMake)(iEntry);
}

std::uint32_t QOBBrowseNameLists::_Keep(std::string iText) const {
  _made.push_back(std::move(iText));
  return static_cast<std::uint32_t>(_made.size() - 1 + kMade);
}

namespace {
/// Whether nlohmann's dump writes `iName` between quotes as it is: printable
/// ASCII without a quote or a backslash.
bool IsPlainJson(std::string_view iName) {
  static constexpr auto kPlain = [] {
    std::array<bool, 256> plain{};
    for (unsigned byte = 0x20; byte <= 0x7e; ++byte) plain[byte] = byte != '"' && byte != '\\';
    return plain;
  }();
  for (const char character : iName)
    if (!kPlain[static_cast<unsigned char>(character)]) return false;
  return true;
}
}  // namespace

std::uint32_t QOBBrowseNameLists::_MakeJsonText(std::uint32_t iEntry) const {
  if (iEntry == kNull) return _Keep("null");
  const std::string_view name = _Text(iEntry);
  if (IsPlainJson(name)) return kAsItIs;
  std::string text = Dump(name);
  return text.size() == name.size() + 2 && text.compare(1, name.size(), name) == 0 ? kAsItIs : _Keep(std::move(text));
}

std::uint32_t QOBBrowseNameLists::_MakeSafeText(std::uint32_t iEntry) const {
  if (iEntry == kNull) return _Keep("null");
  const std::string_view name = _Text(iEntry);
  if (QOBSafeTextIsPlain(name)) return kAsItIs;
  std::string text = QOBSafeText(name);
  return text == name ? kAsItIs : _Keep(std::move(text));
}

// ---------------------------------------------------------------------------
// JSON

namespace {
void WriteValue(const QOBBrowseJson& iValue, const QOBBrowseNameLists& iLists, int iIndent, QOBBrowseWriter& oOut);

void Indent(int iIndent, QOBBrowseWriter& oOut) {
  if (iIndent > 0) oOut.Spaces(static_cast<std::size_t>(iIndent));
}

void WriteNames(const std::vector<std::uint32_t>& iEntries, const QOBBrowseNameLists& iLists, int iIndent,
                QOBBrowseWriter& oOut) {
  if (iEntries.empty()) {
    oOut << "[]";
    return;
  }
  oOut << '[';
  // What comes before each entry, in one piece: the end of the line before
  // and the indentation.
  const std::string before = ",\n" + std::string(static_cast<std::size_t>(std::max(iIndent + 2, 0)), ' ');
  oOut << std::string_view(before).substr(1);
  iLists.WriteJsonText(iEntries[0], oOut);
  for (std::size_t i = 1; i < iEntries.size(); ++i) {
    oOut << before;
    iLists.WriteJsonText(iEntries[i], oOut);
  }
  oOut << '\n';
  Indent(iIndent, oOut);
  oOut << ']';
}

void WriteValue(const QOBBrowseJson& iValue, const QOBBrowseNameLists& iLists, int iIndent, QOBBrowseWriter& oOut) {
  if (const std::vector<std::uint32_t>* kept = iLists.Kept(iValue)) return WriteNames(*kept, iLists, iIndent, oOut);
  if (const QOBBrowsePart* part = iLists.KeptPart(iValue)) return part->WriteJson(oOut, iIndent);
  if (!iValue.is_structured() || iValue.empty()) {
    oOut << Dump(iValue);
    return;
  }
  const bool object = iValue.is_object();
  oOut << (object ? "{\n" : "[\n");
  std::size_t left = iValue.size();
  for (const auto& [key, member] : iValue.items()) {
    Indent(iIndent + 2, oOut);
    if (object) oOut << Dump(QOBBrowseJson(key)) << ": ";
    WriteValue(member, iLists, iIndent + 2, oOut);
    oOut << (--left > 0 ? ",\n" : "\n");
  }
  Indent(iIndent, oOut);
  oOut << (object ? '}' : ']');
}
}  // namespace

void QOBBrowseWriteJson(const QOBBrowseJson& iDocument, const QOBBrowseNameLists& iLists, QOBBrowseWriter& oOut) {
  WriteValue(iDocument, iLists, 0, oOut);
  oOut << '\n';
}

// ---------------------------------------------------------------------------
// Text for people

namespace {
bool IsResult(const QOBBrowseJson& iValue) {
  return iValue.is_object() && iValue.size() == 2 && iValue.contains("code") && iValue.contains("name");
}

std::string Scalar(const QOBBrowseJson& iValue) {
  if (iValue.is_string()) return QOBSafeText(iValue.get_ref<const std::string&>());
  if (IsResult(iValue)) {
    if (iValue["name"].is_string()) return iValue["name"].get<std::string>();
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(iValue["code"].get<HRESULT>()));
    return std::to_string(iValue["code"].get<HRESULT>()) + " (" + hex + ")";
  }
  return QOBSafeText(Dump(iValue));
}

bool IsFlat(const QOBBrowseJson& iValue) { return !iValue.is_structured() || IsResult(iValue); }

/// One line for an array of scalars or an object of scalars.
std::string Inline(const QOBBrowseJson& iValue) {
  std::string line;
  for (const auto& [key, value] : iValue.items()) {
    if (!line.empty()) line += ", ";
    if (iValue.is_object()) line += QOBSafeText(key) + ": ";
    line += Scalar(value);
  }
  return line.empty() ? (iValue.is_array() ? "(empty)" : "{}") : line;
}

void PrintNames(const std::vector<std::uint32_t>& iEntries, const QOBBrowseNameLists& iLists, QOBBrowseWriter& oOut) {
  if (iEntries.empty()) oOut << "(empty)";
  for (std::size_t i = 0; i < iEntries.size(); ++i) {
    if (i) oOut << ", ";
    oOut << iLists.SafeText(iEntries[i]);
  }
}

void PrintMembers(const QOBBrowseJson& iObject, const QOBBrowseNameLists& iLists, int iIndent, QOBBrowseWriter& oOut) {
  const std::string indent(static_cast<std::size_t>(iIndent), ' ');
  for (const auto& [key, value] : iObject.items()) {
    const QOBBrowsePart* part = iLists.KeptPart(value);
    if (part && !part->HasTextLine()) continue;
    oOut << indent << QOBSafeText(key) << ':';
    if (part) {
      part->PrintText(oOut, iIndent);
    } else if (const std::vector<std::uint32_t>* kept = iLists.Kept(value)) {
      oOut << ' ';
      PrintNames(*kept, iLists, oOut);
      oOut << '\n';
    } else if (IsFlat(value)) {
      oOut << ' ' << Scalar(value) << '\n';
    } else if (value.is_array() && std::all_of(value.begin(), value.end(), IsFlat)) {
      oOut << ' ' << Inline(value) << '\n';
    } else if (value.is_array()) {
      oOut << '\n';
      for (const QOBBrowseJson& entry : value)
        oOut << indent << "  - " << (IsFlat(entry) ? Scalar(entry) : Inline(entry)) << '\n';
    } else if (value.empty()) {
      oOut << " {}\n";
    } else {
      oOut << '\n';
      PrintMembers(value, iLists, iIndent + 2, oOut);
    }
  }
}
}  // namespace

void QOBBrowsePrintText(const QOBBrowseJson& iDocument, const QOBBrowseNameLists& iLists, QOBBrowseWriter& oOut) {
  PrintMembers(iDocument, iLists, 0, oOut);
}

// ---------------------------------------------------------------------------
// The trace and the appends

namespace {
/// Writes a text from the trace for people: as it is when it is plain,
/// else its safe text.
void PrintSafe(std::string_view iText, QOBBrowseWriter& oOut) {
  if (QOBSafeTextIsPlain(iText))
    oOut << iText;
  else
    oOut << QOBSafeText(iText);
}

/// The names of a trace as PrintSafe writes them, each made at its first
/// printing: a printed call then costs a look-up per name, however long
/// the names are, and a long name is read once, not once per call on it.
class SafeNames {
 public:
  explicit SafeNames(const QOBMemTrace& iTrace) : _trace(iTrace) {}
  /// Writes `iName` as PrintSafe writes its characters; nothing for none
  /// or an empty one.
  void Print(QOBMemTrace::Name iName, QOBBrowseWriter& oOut) {
    const std::string_view text = _trace.NameOf(iName);
    if (text.empty()) return;
    auto made = _made.find(iName.Key());
    if (made == _made.end()) made = _made.emplace(iName.Key(), _Make(text)).first;
    if (made->second)
      oOut << *made->second;
    else
      oOut << text;
  }
  /// Whether `iName` has characters to print.
  bool Has(QOBMemTrace::Name iName) const noexcept { return !_trace.NameOf(iName).empty(); }

 private:
  /// The safe text of `iText`; none for a text written as it is.
  static std::optional<std::string> _Make(std::string_view iText) {
    if (QOBSafeTextIsPlain(iText)) return std::nullopt;
    return QOBSafeText(iText);
  }
  const QOBMemTrace& _trace;
  std::unordered_map<std::uint64_t, std::optional<std::string>> _made;
};

/// Writes a text as a JSON string, as nlohmann's dump would.
void WriteString(std::string_view iText, QOBBrowseWriter& oOut) {
  if (IsPlainJson(iText))
    oOut << '"' << iText << '"';
  else
    oOut << Dump(std::string(iText));
}

/// Writes a JSON object member by member, laid out as WriteValue lays out
/// an object that stands at `iIndent`: for the trace's many small objects,
/// written without being built first.
class ObjectWriter {
 public:
  ObjectWriter(QOBBrowseWriter& oOut, int iIndent) : _out(oOut), _indent(iIndent) { _out << '{'; }
  /// Starts the member `iKey` (a key that needs no escaping); its value
  /// follows.
  QOBBrowseWriter& Member(std::string_view iKey) {
    _out << (_members++ ? ",\n" : "\n");
    Indent(_indent + 2, _out);
    return _out << '"' << iKey << "\": ";
  }
  void End() {
    if (_members) {
      _out << '\n';
      Indent(_indent, _out);
    }
    _out << '}';
  }

 private:
  QOBBrowseWriter& _out;
  int _indent;
  int _members = 0;
};

/// Writes one traced call as the JSON object {op, on, arg, unlocked}, `on`
/// and `arg` only when they are not empty.
void WriteCall(const QOBMemCall& iCall, int iIndent, QOBBrowseWriter& oOut) {
  ObjectWriter call(oOut, iIndent);
  WriteString(iCall.op, call.Member("op"));
  if (!iCall.on.empty()) WriteString(iCall.on, call.Member("on"));
  if (!iCall.arg.empty()) WriteString(iCall.arg, call.Member("arg"));
  call.Member("unlocked") << iCall.unlocked;
  call.End();
}

/// Writes an array whose elements `iWrite` writes one at a time, each with
/// the indent it stands at.
template <class Items, class Write>
void WriteEach(const Items& iItems, Write&& iWrite, int iIndent, QOBBrowseWriter& oOut) {
  if (iItems.empty()) {
    oOut << "[]";
    return;
  }
  oOut << "[\n";
  std::size_t left = iItems.size();
  for (const auto& item : iItems) {
    Indent(iIndent + 2, oOut);
    iWrite(item, iIndent + 2);
    oOut << (--left > 0 ? ",\n" : "\n");
  }
  Indent(iIndent, oOut);
  oOut << ']';
}

/// One append, as a line among the calls: `  -> items #3: W1`.
void PrintAppend(const QOBBrowseAppend& iAppend, const QOBBrowseAppends& iAppends, const QOBBrowseNameLists& iLists,
                 int iIndent, QOBBrowseWriter& oOut) {
  Indent(iIndent, oOut);
  oOut << "-> " << iAppends.lists[iAppend.list] << " #" << iAppend.position << ": " << iLists.SafeText(iAppend.entry)
       << '\n';
}

class CallsPart final : public QOBBrowsePart {
 public:
  CallsPart(const QOBMemTrace& iCalls, std::shared_ptr<const QOBBrowseAppends> iAppends,
            const QOBBrowseNameLists& iLists)
      : _calls(iCalls), _appends(std::move(iAppends)), _lists(iLists) {}

  void WriteJson(QOBBrowseWriter& oOut, int iIndent) const override {
    WriteEach(
        _calls, [&](const QOBMemCall& iCall, int iAt) { WriteCall(iCall, iAt, oOut); }, iIndent, oOut);
  }

  /// `  #7 GetChildrenList on O1, unlocked 1`, each append after the call
  /// it followed.
  void PrintText(QOBBrowseWriter& oOut, int iIndent) const override {
    oOut << (_calls.empty() ? " (none)\n" : "\n");
    const std::vector<QOBBrowseAppend>& appends = _appends->entries;
    std::size_t next = 0;
    const auto appendsUpTo = [&](std::uint64_t iCalls) {
      for (; next < appends.size() && appends[next].afterCall <= iCalls; ++next)
        PrintAppend(appends[next], *_appends, _lists, iIndent + 2, oOut);
    };
    appendsUpTo(0);
    SafeNames names(_calls);
    for (std::size_t i = 0; i < _calls.size(); ++i) {
      const QOBMemTrace::Kept call = _calls.KeptAt(i);
      Indent(iIndent + 2, oOut);
      oOut << '#' << i + 1 << ' ';
      PrintSafe(call.op, oOut);
      if (names.Has(call.on)) names.Print(call.on, oOut << " on ");
      if (names.Has(call.arg)) {
        names.Print(call.arg, oOut << " (");
        oOut << ')';
      }
      oOut << ", unlocked " << call.unlocked << '\n';
      appendsUpTo(i + 1);
    }
    appendsUpTo(UINT64_MAX);
  }

 private:
  const QOBMemTrace& _calls;
  std::shared_ptr<const QOBBrowseAppends> _appends;
  const QOBBrowseNameLists& _lists;
};

class AppendsPart final : public QOBBrowsePart {
 public:
  AppendsPart(std::shared_ptr<const QOBBrowseAppends> iAppends, const QOBBrowseNameLists& iLists)
      : _appends(std::move(iAppends)), _lists(iLists) {}

  void WriteJson(QOBBrowseWriter& oOut, int iIndent) const override {
    WriteEach(
        _appends->entries,
        [&](const QOBBrowseAppend& iAppend, int iAt) {
          ObjectWriter append(oOut, iAt);
          WriteString(_appends->lists[iAppend.list], append.Member("list"));
          append.Member("position") << iAppend.position;
          _lists.WriteJsonText(iAppend.entry, append.Member("entry"));
          append.Member("afterCall") << iAppend.afterCall;
          append.End();
        },
        iIndent, oOut);
  }
  void PrintText(QOBBrowseWriter&, int) const override {}
  bool HasTextLine() const noexcept override { return false; }

 private:
  std::shared_ptr<const QOBBrowseAppends> _appends;
  const QOBBrowseNameLists& _lists;
};
}  // namespace

std::unique_ptr<const QOBBrowsePart> QOBBrowseCallsPart(const QOBMemTrace& iCalls,
                                                        std::shared_ptr<const QOBBrowseAppends> iAppends,
                                                        const QOBBrowseNameLists& iLists) {
  return std::make_unique<CallsPart>(iCalls, std::move(iAppends), iLists);
}

std::unique_ptr<const QOBBrowsePart> QOBBrowseAppendsPart(std::shared_ptr<const QOBBrowseAppends> iAppends,
                                                          const QOBBrowseNameLists& iLists) {
  return std::make_unique<AppendsPart>(std::move(iAppends), iLists);
}
