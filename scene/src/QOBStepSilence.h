// Keeps Open CASCADE's messages off every output for a scope.
#pragma once

#include <Message.hxx>
#include <Message_Messenger.hxx>

namespace QOBStep {

/// Keeps Open CASCADE's messages off every output while it lives: the
/// library's default messenger prints to standard output, where a program
/// may write its own results. The printers come back after.
class Silence {
 public:
  Silence() : _messenger(Message::DefaultMessenger()), _printers(_messenger->Printers()) {
    _messenger->ChangePrinters().Clear();
  }
  ~Silence() { _messenger->ChangePrinters() = _printers; }
  Silence(const Silence&) = delete;
  Silence& operator=(const Silence&) = delete;

 private:
  Handle(Message_Messenger) _messenger;
  Message_SequenceOfPrinters _printers;
};

}  // namespace QOBStep
