// Keeps Open CASCADE's messages off every output for a scope.
#pragma once

#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_Printer.hxx>

namespace QOBStep {

/// Keeps Open CASCADE's messages off every output while it lives: the
/// library's default messenger prints to standard output, where a program
/// may write its own results. The printers come back after. They are moved
/// aside and back, not copied, so that the way back allocates nothing: it
/// may run where memory has run out.
class Silence {
 public:
  Silence() : _messenger(Message::DefaultMessenger()) { _printers.Append(_messenger->ChangePrinters()); }
  /// Gives the messages to `iListener` alone while it lives.
  explicit Silence(const Handle(Message_Printer)& iListener) : Silence() { _messenger->AddPrinter(iListener); }
  ~Silence() {
    _messenger->ChangePrinters().Clear();
    _messenger->ChangePrinters().Append(_printers);
  }
  Silence(const Silence&) = delete;
  Silence& operator=(const Silence&) = delete;

 private:
  Handle(Message_Messenger) _messenger;
  Message_SequenceOfPrinters _printers;
};

}  // namespace QOBStep
