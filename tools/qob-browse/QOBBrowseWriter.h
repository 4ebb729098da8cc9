// The one buffer that everything qob-browse prints goes through.
#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstring>
#include <memory>
#include <ostream>
#include <string_view>

/// Gathers what qob-browse prints and hands it to the stream in large
/// writes: an answer of a million names is a few hundred stream writes,
/// not several for each name. What is gathered goes to the stream when the
/// buffer is full, on Flush, and when the writer goes.
class QOBBrowseWriter {
 public:
  explicit QOBBrowseWriter(std::ostream& oOut) : _out(oOut), _buffer(std::make_unique_for_overwrite<char[]>(kCapacity)) {}
  QOBBrowseWriter(const QOBBrowseWriter&) = delete;
  QOBBrowseWriter& operator=(const QOBBrowseWriter&) = delete;
  /// Hands on what is left; a stream that raises cannot raise from here.
  ~QOBBrowseWriter() {
    try {
      Flush();
    } catch (...) {
    }
  }

  QOBBrowseWriter& operator<<(std::string_view iText) {
    if (iText.size() > kCapacity - _used) return _Overflow(iText);
    std::memcpy(_buffer.get() + _used, iText.data(), iText.size());
    _used += iText.size();
    return *this;
  }
  QOBBrowseWriter& operator<<(const char* iText) { return *this << std::string_view(iText); }
  QOBBrowseWriter& operator<<(char iCharacter) {
    if (_used == kCapacity) Flush();
    _buffer[_used++] = iCharacter;
    return *this;
  }
  /// A number in decimal, as a stream writes it.
  template <std::integral Number>
    requires(!std::same_as<Number, char> && !std::same_as<Number, bool>)
  QOBBrowseWriter& operator<<(Number iNumber) {
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, iNumber);
    return *this << std::string_view(digits, static_cast<std::size_t>(written.ptr - digits));
  }

  /// `iCount` spaces.
  void Spaces(std::size_t iCount) {
    static constexpr std::string_view kSpaces = "                                                                ";
    for (; iCount > kSpaces.size(); iCount -= kSpaces.size()) *this << kSpaces;
    *this << kSpaces.substr(0, iCount);
  }

  /// Hands what is gathered to the stream.
  void Flush() {
    if (_used) _out.write(_buffer.get(), static_cast<std::streamsize>(_used));
    _used = 0;
  }

 private:
  static constexpr std::size_t kCapacity = std::size_t{64} << 10;

  /// Writes a text that does not fit in what is left of the buffer.
  QOBBrowseWriter& _Overflow(std::string_view iText) {
    Flush();
    if (iText.size() >= kCapacity) {
      _out.write(iText.data(), static_cast<std::streamsize>(iText.size()));
      return *this;
    }
    return *this << iText;
  }

  std::ostream& _out;
  std::unique_ptr<char[]> _buffer;
  std::size_t _used = 0;
};
