// A scene's text as the loader reads it: from a stream in chunks of bounded
// size, or whole from memory. Each chunk is refused at a NUL byte as soon as
// it is read; what a message needs of the text already read (the line and
// column of a byte, whether the text starts as a STEP file's, whether it is
// blank) is kept as the chunks go, so that no more than the last two chunks
// are held, however long the text.
#pragma once

#include <cstddef>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

class QOBSceneInput {
 public:
  /// The text of `iStream`, read up to `iMaxBytes`, named `iSource` (safe
  /// text) in messages.
  QOBSceneInput(std::FILE* iStream, std::string iSource, std::size_t iMaxBytes);
  /// The text `iText`, which outlives the input, named `iSource`.
  QOBSceneInput(std::string_view iText, std::string iSource);

  QOBSceneInput(const QOBSceneInput&) = delete;
  QOBSceneInput& operator=(const QOBSceneInput&) = delete;

  /// The bytes for the parser, as an input iterator: from the start of the
  /// chunk read last, reading the next chunks as it reaches their ends.
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    Iterator() = default;
    explicit Iterator(QOBSceneInput* iInput) noexcept : _input(iInput) { _Take(); }

    reference operator*() const noexcept { return *_next; }
    Iterator& operator++() noexcept {
      ++_next;
      return *this;
    }
    /// Whether bytes are left: any iterator compared with is taken as the
    /// end. Reads the next chunk when this one is used up.
    bool operator!=(const Iterator&) { return _next != _end || _More(); }
    bool operator==(const Iterator& iOther) { return !(*this != iOther); }

   private:
    void _Take() noexcept;
    bool _More();

    QOBSceneInput* _input = nullptr;
    const char* _next = nullptr;
    const char* _end = nullptr;
  };

  Iterator begin() { return Iterator(this); }
  Iterator end() noexcept { return {}; }

  /// Reads the next chunk; false at the end of the text (or at the most
  /// that is read). Raises QOBSceneError for a read error or a NUL byte.
  bool Next();
  /// Reads the rest of the text, refusing what Next refuses, then a text
  /// larger than the most that is read.
  void Drain();
  /// The chunk read last and every byte after it, read to the end as Drain
  /// reads them.
  std::string Rest();

  /// "line L, column C" of the byte at `iOffset`, as editors count: LF,
  /// CRLF and a lone CR each end a line, and columns count bytes from 1
  /// after the last line end. The offset is one of the two chunks read last,
  /// or the end of the text.
  std::string LineAndColumn(std::size_t iOffset, bool iColumn = true) const;
  /// The bytes held from `iFrom` up to `iTo` (of the two chunks read last),
  /// whole, with the offset of the first: what a message may quote.
  std::pair<std::string, std::size_t> Held(std::size_t iFrom, std::size_t iTo) const;
  /// Reads the next chunk if the bytes up to `iOffset` have not all been
  /// read: once only, so that the chunk read last stays held. Refuses what
  /// Next refuses.
  void ReadAhead(std::size_t iOffset) {
    if (_read < iOffset) Next();
  }
  /// Whether the text has been read to its end (or to the most that is read).
  bool Ended() const noexcept { return _ended; }
  /// How many bytes have been read.
  std::size_t Read() const noexcept { return _read; }
  /// The chunk read last.
  std::string_view Chunk() const noexcept { return _chunk; }
  /// Whether every byte read so far is a space, a tab or a line end.
  bool Blank() const noexcept { return _blank; }
  /// Whether a QOBSceneError has been raised by a read.
  bool Failed() const noexcept { return _failed; }
  const std::string& Source() const noexcept { return _source; }

 private:
  /// The lines ended before a place of the text, and where the last began.
  struct Lines {
    std::size_t line = 1;
    std::size_t lineStart = 0;
    /// Counts the line ends of `iBytes`, the bytes from offset `iBase`,
    /// whose next byte is `iNext` (negative at the end of the text).
    void Count(std::string_view iBytes, std::size_t iBase, int iNext) noexcept;
  };

  bool _Read();
  void _Take(std::string_view iChunk);
  void _NoteHead(std::string_view iBytes);
  [[noreturn]] void _Fail(const std::string& iWhat);
  [[noreturn]] void _FailToRead(int iError);
  int _ByteAt(std::size_t iOffset) const noexcept;

  std::FILE* _stream = nullptr;
  std::string_view _text;
  std::string _source;
  std::size_t _maxBytes = 0;
  /// The two chunks' buffers of a stream; `_fill` is the one read into next.
  std::string _buffers[2];
  int _fill = 0;
  /// The chunk read last and the one before, with their offsets.
  std::string_view _chunk;
  std::size_t _chunkStart = 0;
  std::string_view _previous;
  std::size_t _previousStart = 0;
  /// The line ends before `_previousStart`.
  Lines _lines;
  /// The bytes read, and whether there are no more or the read stopped at
  /// the most that is read.
  std::size_t _read = 0;
  bool _ended = false;
  bool _atLimit = false;
  bool _blank = true;
  bool _failed = false;
  /// The text's first bytes with each run of whitespace after the first
  /// three as one: enough to tell a STEP file's.
  std::string _head;
};

/// Loads a scene from `ioInput` (QOBSceneFile.cpp).
struct QOBSceneFile;
QOBSceneFile QOBLoadSceneInput(QOBSceneInput& ioInput);
