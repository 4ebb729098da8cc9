// The output document of a qob-browse command and its two printed forms.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "QOBMemScene.h"

/// The output document: keys keep the order in which they are written.
using QOBBrowseJson = nlohmann::ordered_json;

/// One entry that the library put into an output list.
struct QOBBrowseAppend {
  /// The list, as its number among QOBBrowseNameLists::AppendLists().
  std::uint32_t list;
  /// Its position in the list, from 1.
  std::uint32_t position;
  /// The entry (see QOBBrowseNameLists).
  std::uint32_t entry;
  /// The calls of the trace made before it.
  std::uint64_t afterCall;
};

/// The parts of the output document that can be long, kept compact until
/// they are printed: the entries of output lists as object numbers (four
/// bytes an entry, not a JSON string each), the trace of calls and the
/// appends. The document holds a placeholder for each part, which the
/// printers replace by its text, written as it goes.
/// A part of the output document that writes itself, in either form, as it
/// goes: one too deep or too long to hold as JSON values and print as such
/// (the tree of a chain of 100,000 levels). Kept with
/// QOBBrowseNameLists::KeepPart.
class QOBBrowsePart {
 public:
  virtual ~QOBBrowsePart() = default;
  /// Writes the part as one JSON value from where the line stands; the
  /// lines it adds are indented by `iIndent` or more.
  virtual void WriteJson(std::ostream& oOut, int iIndent) const = 0;
  /// Prints the part for people right after its key and ':' on a line
  /// indented by `iIndent`: the rest of that line and any lines below it.
  virtual void PrintText(std::ostream& oOut, int iIndent) const = 0;
};

class QOBBrowseNameLists {
 public:
  /// An entry that is null.
  static constexpr std::uint32_t kNull = 0;
  /// An entry that is none of the scene's objects.
  static constexpr std::uint32_t kForeign = UINT32_MAX;

  /// `iNames` gives the name of object number n at n - 1.
  explicit QOBBrowseNameLists(const std::vector<const std::string*>& iNames) : _names(iNames) {}

  /// Keeps a list of entries (object number + 1, kNull or kForeign) and
  /// returns the placeholder that stands for it in the document.
  QOBBrowseJson Keep(std::vector<std::uint32_t> iEntries);
  /// The list a placeholder stands for, or null when `iValue` is none.
  const std::vector<std::uint32_t>* Kept(const QOBBrowseJson& iValue) const;

  /// Keeps the trace of calls (which must outlive the printing) and
  /// returns its placeholder.
  QOBBrowseJson KeepCalls(const std::vector<QOBMemCall>& iCalls);
  /// The trace a placeholder stands for, or null.
  const std::vector<QOBMemCall>* KeptCalls(const QOBBrowseJson& iValue) const;
  /// Keeps the appends, in order, into the lists named `iLists`, and
  /// returns their placeholder.
  QOBBrowseJson KeepAppends(std::vector<std::string> iLists, std::vector<QOBBrowseAppend> iAppends);
  /// The appends a placeholder stands for, or null.
  const std::vector<QOBBrowseAppend>* KeptAppends(const QOBBrowseJson& iValue) const;
  /// Keeps a part that writes itself and returns its placeholder.
  QOBBrowseJson KeepPart(std::unique_ptr<const QOBBrowsePart> iPart);
  /// The part a placeholder stands for, or null.
  const QOBBrowsePart* KeptPart(const QOBBrowseJson& iValue) const;
  /// The names of the lists the appends go into.
  const std::vector<std::string>& AppendLists() const noexcept { return _appendLists; }
  /// The appends kept, in order.
  const std::vector<QOBBrowseAppend>& Appends() const noexcept { return _appends; }
  /// The name of an entry (JSON null for kNull).
  QOBBrowseJson Name(std::uint32_t iEntry) const;
  /// An entry as printed in JSON (`"name"` or `null`), made once per object.
  const std::string& JsonText(std::uint32_t iEntry) const;
  /// An entry as shown to people (safe text), made once per object.
  const std::string& SafeText(std::uint32_t iEntry) const;

 private:
  /// The text of `iEntry` in `ioTexts`, made by `iMake` on first use.
  template <class Make>
  const std::string& _Text(std::vector<std::string>& ioTexts, std::uint32_t iEntry, Make&& iMake) const;

  const std::vector<const std::string*>& _names;
  std::vector<std::vector<std::uint32_t>> _lists;
  const std::vector<QOBMemCall>* _calls = nullptr;
  std::vector<std::string> _appendLists;
  std::vector<QOBBrowseAppend> _appends;
  std::vector<std::unique_ptr<const QOBBrowsePart>> _parts;
  /// The printed forms by entry: a list of millions of entries names few
  /// objects, each many times.
  mutable std::vector<std::string> _jsonTexts, _safeTexts;
};

/// Writes the document as JSON with an indent of two, as nlohmann's dump
/// would, the kept lists streamed name by name.
void QOBBrowseWriteJson(const QOBBrowseJson& iDocument, const QOBBrowseNameLists& iLists, std::ostream& oOut);

/// Prints the document for people: one `key: value` line per member,
/// nested members indented, arrays of names on one line, the calls of the
/// trace numbered (`#7`) with each append shown in its place among them.
/// Every text from the scene is shown as safe text (escaped, long names
/// cut).
void QOBBrowsePrintText(const QOBBrowseJson& iDocument, const QOBBrowseNameLists& iLists, std::ostream& oOut);
