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
  explicit QOBBrowseWriter(std::ostream& oOut)
      : _out(oOut),
        _buffer(std::make_unique_for_overwrite<char[]>(kCapacity)),
        _next(_buffer.get()),
        _end(_buffer.get() + kCapacity) {}
  QOBBrowseWriter(const QOBBrowseWriter&) = delete;
  QOBBrowseWriter& operator=(const QOBBrowseWriter&) = delete;
  /// Hands on what is left; a stream that raises cannot raise from here.
  ~QOBBrowseWriter() {
    try {
      Flush();
    } catch (...) {
    }
  }

  /// A text, as it is.
  QOBBrowseWriter& operator<<(std::string_view iText) {
    if (iText.size() > static_cast<std::size_t>(_end - _next)) return _Overflow(iText);
    std::memcpy(_next, iText.data(), iText.size());
    _next += iText.size();
    return *this;
  }
  /// A text that ends with a null character, as it is.
  QOBBrowseWriter& operator<<(const char* iText) { return *this << std::string_view(iText); }
  /// One character.
  QOBBrowseWriter& operator<<(char iCharacter) {
    if (_next == _end) Flush();
    *_next++ = iCharacter;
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
  void Flush();

 private:
  static constexpr std::size_t kCapacity = std::size_t{64} << 10;

  /// Writes a text that does not fit in what is left of the buffer: out of
  /// line, so that the common case stays small enough to inline.
  QOBBrowseWriter& _Overflow(std::string_view iText);

  std::ostream& _out;
  std::unique_ptr<char[]> _buffer;
  char* _next;
  char* _end;
};
