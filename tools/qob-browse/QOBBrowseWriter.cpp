// The one buffer of what qob-browse prints: what goes to the stream.
#include "QOBBrowseWriter.h"

void QOBBrowseWriter::Flush() {
  if (_next != _buffer.get()) _out.write(_buffer.get(), _next - _buffer.get());
  _next = _buffer.get();
}

QOBBrowseWriter& QOBBrowseWriter::_Overflow(std::string_view iText) {
  Flush();
  if (iText.size() < kCapacity) return *this << iText;
  // Too long for the buffer: straight to the stream.
  _out.write(iText.data(), static_cast<std::streamsize>(iText.size()));
  return *this;
}
