// The output document of a qob-browse command and its two printed forms.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "QOBBrowseWriter.h"
#include "QOBMemScene.h"

/// The output document: keys keep the order in which they are written.
using QOBBrowseJson = nlohmann::ordered_json;

/// One entry that the library put into an output list.
struct QOBBrowseAppend {
  /// The list, as its number among QOBBrowseAppends::lists.
  std::uint32_t list;
  /// Its position in the list, from 1.
  std::uint32_t position;
  /// The entry (see QOBBrowseNameLists).
  std::uint32_t entry;
  /// The calls of the trace made before it.
  std::uint64_t afterCall;
};

/// The entries the library put into the output lists a command follows, in
/// order, and the names of those lists.
struct QOBBrowseAppends {
  std::vector<std::string> lists;
  std::vector<QOBBrowseAppend> entries;
};

/// A part of the output document that writes itself, in either form, as it
/// goes: one too deep or too long to hold as JSON values and print as such
/// (the tree of a chain of 100,000 levels, a trace of a million calls).
/// Kept with QOBBrowseNameLists::KeepPart.
class QOBBrowsePart {
 public:
  virtual ~QOBBrowsePart() = default;
  /// Writes the part as one JSON value from where the line stands; the
  /// lines it adds are indented by `iIndent` or more.
  virtual void WriteJson(QOBBrowseWriter& oOut, int iIndent) const = 0;
  /// Prints the part for people right after its key and ':' on a line
  /// indented by `iIndent`: the rest of that line and any lines below it.
  virtual void PrintText(QOBBrowseWriter& oOut, int iIndent) const = 0;
  /// Whether the part has a line of its own in the text for people; one
  /// that another part shows (the appends, among the calls) has none.
  virtual bool HasTextLine() const noexcept { return true; }
};

/// The parts of the output document that can be long, kept compact until
/// they are printed: the entries of output lists as object numbers (four
/// bytes an entry, not a JSON string each), and parts that write
/// themselves. The document holds a placeholder for each, which the
/// printers replace by its text, written as it goes.
class QOBBrowseNameLists {
 public:
  /// An entry that is null.
  static constexpr std::uint32_t kNull = 0;
  /// An entry that is none of the scene's objects.
  static constexpr std::uint32_t kForeign = UINT32_MAX;

  /// Object number n is `iObjects`' element n - 1 (a scene's objects, read
  /// when an entry is printed; ":freed" for one freed).
  explicit QOBBrowseNameLists(const std::vector<QOBMemObject*>& iObjects) : _names(iObjects) {}

  /// Keeps a list of entries (object number + 1, kNull or kForeign) and
  /// returns the placeholder that stands for it in the document.
  QOBBrowseJson Keep(std::vector<std::uint32_t> iEntries);
  /// The list a placeholder stands for, or null when `iValue` is none.
  const std::vector<std::uint32_t>* Kept(const QOBBrowseJson& iValue) const;

  /// Keeps a part that writes itself and returns its placeholder.
  QOBBrowseJson KeepPart(std::unique_ptr<const QOBBrowsePart> iPart);
  /// The part a placeholder stands for, or null.
  const QOBBrowsePart* KeptPart(const QOBBrowseJson& iValue) const;
  /// The name of an entry (JSON null for kNull).
  QOBBrowseJson Name(std::uint32_t iEntry) const;
  /// Writes an entry as JSON (`"name"` or `null`), its text made once per
  /// object.
  void WriteJsonText(std::uint32_t iEntry, QOBBrowseWriter& oOut) const {
    const std::uint32_t form = _Form(_jsonForms, iEntry, &QOBBrowseNameLists::_MakeJsonText);
    if (form == kAsItIs)
      oOut << '"' << _Text(iEntry) << '"';
    else
      oOut << _made[form - kMade];
  }
  /// An entry as shown to people (safe text), made once per object.
  std::string_view SafeText(std::uint32_t iEntry) const {
    const std::uint32_t form = _Form(_safeForms, iEntry, &QOBBrowseNameLists::_MakeSafeText);
    return form == kAsItIs ? std::string_view(_Text(iEntry)) : std::string_view(_made[form - kMade]);
  }

 private:
  /// The forms of an entry, by the slot of `_safeForms` or `_jsonForms`:
  /// not made yet, the name as it is (between quotes in JSON), or the text
  /// at `_made[form - kMade]`. A printed name costs a look-up, the text of
  /// one that needs escaping is made once.
  static constexpr std::uint32_t kUnmade = 0, kAsItIs = 1, kMade = 2;
  using Make = std::uint32_t (QOBBrowseNameLists::*)(std::uint32_t) const;

  /// The form of `iEntry` in `ioForms`, made by `iMake` on first use.
  std::uint32_t _Form(std::vector<std::uint32_t>& ioForms, std::uint32_t iEntry, Make iMake) const {
    const std::size_t slot = iEntry > _names.size() ? _names.size() + 1 : iEntry;
    if (slot < ioForms.size() && ioForms[slot] != kUnmade) return ioForms[slot];
    return _NewForm(ioForms, slot, iEntry, iMake);
  }
  std::uint32_t _NewForm(std::vector<std::uint32_t>& ioForms, std::size_t iSlot, std::uint32_t iEntry,
                         Make iMake) const;
  std::uint32_t _MakeJsonText(std::uint32_t iEntry) const;
  std::uint32_t _MakeSafeText(std::uint32_t iEntry) const;
  /// Keeps a text made for an entry and returns its form.
  std::uint32_t _Keep(std::string iText) const;
  /// The name of an entry other than kNull (":foreign" for a foreign one).
  std::string_view _Text(std::uint32_t iEntry) const {
    if (iEntry > _names.size()) return ":foreign";
    const QOBMemObject* object = _names[iEntry - 1];
    return object ? object->Name() : ":freed";
  }

  const std::vector<QOBMemObject*>& _names;
  std::vector<std::vector<std::uint32_t>> _lists;
  std::vector<std::unique_ptr<const QOBBrowsePart>> _parts;
  /// The forms by slot: 0 for null, 1 to n for the objects, n + 1 for a
  /// foreign one. A list of millions of entries may name few objects, each
  /// many times.
  mutable std::vector<std::uint32_t> _jsonForms, _safeForms;
  /// The texts made for entries that cannot be printed as they are.
  mutable std::vector<std::string> _made;
};

/// The trace of calls (which must outlive the part), numbered in text as
/// --fail-at counts them, with each of `iAppends` shown after the call it
/// followed.
std::unique_ptr<const QOBBrowsePart> QOBBrowseCallsPart(const QOBMemTrace& iCalls,
                                                        std::shared_ptr<const QOBBrowseAppends> iAppends,
                                                        const QOBBrowseNameLists& iLists);
/// The appends, in JSON; in text they are shown among the calls.
std::unique_ptr<const QOBBrowsePart> QOBBrowseAppendsPart(std::shared_ptr<const QOBBrowseAppends> iAppends,
                                                          const QOBBrowseNameLists& iLists);

/// Writes the document as JSON with an indent of two, as nlohmann's dump
/// would, the kept lists written name by name.
void QOBBrowseWriteJson(const QOBBrowseJson& iDocument, const QOBBrowseNameLists& iLists, QOBBrowseWriter& oOut);

/// Prints the document for people: one `key: value` line per member,
/// nested members indented, arrays of names on one line, the calls of the
/// trace numbered (`#7`) with each append shown in its place among them.
/// Every text from the scene is shown as safe text (escaped, long names
/// cut).
void QOBBrowsePrintText(const QOBBrowseJson& iDocument, const QOBBrowseNameLists& iLists, QOBBrowseWriter& oOut);
