// The scene's text read in chunks (QOBSceneInput.h).
#include "QOBSceneInput.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "QOBSceneFile.h"
#include "QOBStepFile.h"

namespace {
/// What a stream is read in: big enough for few calls, small enough that a
/// NUL byte of the first chunk stops the read at once.
constexpr std::size_t kChunkBytes = std::size_t{64} << 10;

/// Enough of the text's start to tell a STEP file's: a byte-order mark, one
/// whitespace and the 13 bytes of its first line.
constexpr std::size_t kHeadBytes = 3 + 1 + 13;

/// How a size reads in a message: "1 GiB", "64 bytes".
std::string SizeText(std::size_t iBytes) {
  static constexpr std::pair<std::size_t, const char*> kUnits[] = {{30, " GiB"}, {20, " MiB"}, {10, " KiB"}};
  for (const auto& [shift, unit] : kUnits) {
    const std::size_t size = std::size_t{1} << shift;
    if (iBytes >= size && iBytes % size == 0) return std::to_string(iBytes / size) + unit;
  }
  return std::to_string(iBytes) + (iBytes == 1 ? " byte" : " bytes");
}

bool IsBlank(char iByte) noexcept { return iByte == ' ' || iByte == '\t' || iByte == '\n' || iByte == '\r'; }
}  // namespace

QOBSceneInput::QOBSceneInput(std::FILE* iStream, std::string iSource, std::size_t iMaxBytes)
    : _stream(iStream), _source(std::move(iSource)), _maxBytes(iMaxBytes) {}

QOBSceneInput::QOBSceneInput(std::string_view iText, std::string iSource)
    : _text(iText), _source(std::move(iSource)) {}

void QOBSceneInput::Iterator::_Take() noexcept {
  _next = _input->_chunk.data();
  _end = _next + _input->_chunk.size();
}

bool QOBSceneInput::Iterator::_More() {
  if (!_input || !_input->Next()) return false;
  _Take();
  return true;
}

void QOBSceneInput::Lines::Count(std::string_view iBytes, std::size_t iBase, int iNext) noexcept {
  if (iBytes.find('\r') == std::string_view::npos) {
    const auto ends = static_cast<std::size_t>(std::count(iBytes.begin(), iBytes.end(), '\n'));
    if (ends == 0) return;
    line += ends;
    lineStart = iBase + iBytes.rfind('\n') + 1;
    return;
  }
  for (std::size_t i = 0; i < iBytes.size(); ++i) {
    const int next = i + 1 < iBytes.size() ? static_cast<unsigned char>(iBytes[i + 1]) : iNext;
    if (iBytes[i] == '\n' || (iBytes[i] == '\r' && next != '\n')) ++line, lineStart = iBase + i + 1;
  }
}

bool QOBSceneInput::Next() {
  if (_ended) return false;
  if (!_stream) {
    _ended = true;
    _Take(_text);
    return true;
  }
  return _Read();
}

/// Reads the next chunk of the stream into the buffer that the chunk before
/// the last one held.
bool QOBSceneInput::_Read() {
  if (_read == _maxBytes) {
    _ended = _atLimit = true;
    return false;
  }
  const std::size_t wanted = std::min(kChunkBytes, _maxBytes - _read);
  std::string& buffer = _buffers[_fill];
  buffer.resize(wanted);
  errno = 0;
  const std::size_t read = std::fread(buffer.data(), 1, wanted, _stream);
  const int error = errno;
  if (std::ferror(_stream)) _FailToRead(error);
  if (read < wanted) _ended = true;
  if (read == 0) return false;
  _fill = 1 - _fill;
  _Take(std::string_view(buffer.data(), read));
  return true;
}

/// Makes `iChunk` the chunk read last, counting the lines of the one that
/// drops out, and refuses a NUL byte in it: JSON text holds none, and the
/// parser would take it for the end of the text and ignore what follows.
/// The text may be a STEP file's (told by its first bytes), which is
/// refused as the STEP reader refuses one.
void QOBSceneInput::_Take(std::string_view iChunk) {
  if (!_previous.empty()) _lines.Count(_previous, _previousStart, static_cast<unsigned char>(_chunk.front()));
  _previous = _chunk;
  _previousStart = _chunkStart;
  _chunk = iChunk;
  _chunkStart = _read;
  _read += iChunk.size();
  const std::size_t nul = iChunk.find('\0');
  _NoteHead(iChunk.substr(0, nul));
  if (_blank) _blank = iChunk.find_first_not_of(" \t\r\n") == std::string_view::npos;
  if (nul == std::string_view::npos) return;
  const std::size_t offset = _chunkStart + nul;
  if (QOBIsStepText(_head)) _Fail(LineAndColumn(offset, false) + ": a NUL byte, which a STEP file holds nowhere");
  _Fail(LineAndColumn(offset) + ": a NUL byte, which JSON text must not hold");
}

/// Adds `iBytes` to the head while it is short. A run of whitespace after
/// the first three bytes (which may be a byte-order mark) counts as one
/// byte: the STEP test skips leading whitespace, and whitespace anywhere
/// else fails it alike.
void QOBSceneInput::_NoteHead(std::string_view iBytes) {
  for (std::size_t i = 0; i < iBytes.size() && _head.size() < kHeadBytes; ++i)
    if (_head.size() < 3 || !IsBlank(iBytes[i]) || !IsBlank(_head.back())) _head += iBytes[i];
}

void QOBSceneInput::Drain() {
  while (Next()) {
  }
  if (!_atLimit) return;
  // As much as may be read: one byte more makes the scene too large.
  errno = 0;
  const bool larger = std::fgetc(_stream) != EOF;
  if (std::ferror(_stream)) _FailToRead(errno);
  if (larger) {
    _failed = true;
    throw QOBSceneError(_source + ": the scene is larger than " + SizeText(_maxBytes) + ", the most that is read");
  }
}

std::string QOBSceneInput::Rest() {
  std::string text(_chunk);
  while (Next()) text += _chunk;
  Drain();
  return text;
}

int QOBSceneInput::_ByteAt(std::size_t iOffset) const noexcept {
  if (iOffset >= _chunkStart && iOffset - _chunkStart < _chunk.size())
    return static_cast<unsigned char>(_chunk[iOffset - _chunkStart]);
  if (iOffset >= _previousStart && iOffset - _previousStart < _previous.size())
    return static_cast<unsigned char>(_previous[iOffset - _previousStart]);
  return -1;
}

std::pair<std::string, std::size_t> QOBSceneInput::Held(std::size_t iFrom, std::size_t iTo) const {
  const std::size_t from = std::clamp(iFrom, _previousStart, _read);
  const std::size_t to = std::clamp(iTo, from, _read);
  std::string bytes;
  bytes.reserve(to - from);
  for (const auto& [held, start] : {std::pair(_previous, _previousStart), std::pair(_chunk, _chunkStart)}) {
    const std::size_t begin = std::max(from, start);
    const std::size_t end = std::min(to, start + held.size());
    if (begin < end) bytes.append(held.substr(begin - start, end - begin));
  }
  return {std::move(bytes), from};
}

std::string QOBSceneInput::LineAndColumn(std::size_t iOffset, bool iColumn) const {
  const std::size_t offset = std::clamp(iOffset, _previousStart, _read);
  Lines lines = _lines;
  const auto count = [&](std::string_view iHeld, std::size_t iStart) {
    const std::size_t from = std::max(iStart, _previousStart);
    const std::size_t to = std::min(offset, iStart + iHeld.size());
    if (from < to) lines.Count(iHeld.substr(from - iStart, to - from), from, _ByteAt(to));
  };
  count(_previous, _previousStart);
  count(_chunk, _chunkStart);
  return "line " + std::to_string(lines.line) +
         (iColumn ? ", column " + std::to_string(offset - lines.lineStart + 1) : "");
}

void QOBSceneInput::_Fail(const std::string& iWhat) {
  _failed = true;
  throw QOBSceneError(_source + ": " + iWhat);
}

/// Refuses the scene for a read error, with the system's reason.
void QOBSceneInput::_FailToRead(int iError) {
  _Fail(std::string("cannot read the file: ") + (iError != 0 ? std::strerror(iError) : "the system gives no reason"));
}
