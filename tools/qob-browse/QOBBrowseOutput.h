// The output document of a qob-browse command and its two printed forms.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

/// The output document: keys keep the order in which they are written.
using QOBBrowseJson = nlohmann::ordered_json;

/// The entries of output lists, kept as object numbers until they are
/// printed: a list of millions of entries costs four bytes an entry, not a
/// JSON string each. The document holds a placeholder for each list
/// (Placeholder()), which the printers replace by the names.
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
  /// The printed forms by entry: a list of millions of entries names few
  /// objects, each many times.
  mutable std::vector<std::string> _jsonTexts, _safeTexts;
};

/// Writes the document as JSON with an indent of two, as nlohmann's dump
/// would, the kept lists streamed name by name.
void QOBBrowseWriteJson(const QOBBrowseJson& iDocument, const QOBBrowseNameLists& iLists, std::ostream& oOut);

/// Prints the document for people: one `key: value` line per member,
/// nested members indented, arrays of names on one line. Every text from
/// the scene is shown as safe text (escaped, long names cut).
void QOBBrowsePrintText(const QOBBrowseJson& iDocument, const QOBBrowseNameLists& iLists, std::ostream& oOut);
