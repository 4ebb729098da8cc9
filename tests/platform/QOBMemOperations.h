// Every counted operation that takes an in-memory object, as a table for
// the tests that run each of them: navigation, listings, services and the
// scene helper.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "QOBMemScene.h"
#include "QOBSceneHelper.h"

/// The object's own pointer of `iInterface` (whether it answers to it or
/// not), without a new reference.
QOBBaseUnknown* QOBMemOwnPointer(QOBMemObject& iObject, QOBMemInterface iInterface);

/// One counted operation on an object.
struct QOBMemOperation {
  /// The operation's name, as the trace records it.
  const char* name;
  /// The elements it lists on QOBMemEverything's object; 0 for an operation
  /// that lists nothing.
  std::size_t listed;
  /// The interface its call goes through; for a service or a helper call,
  /// that of the pointer it is given.
  QOBMemInterface through;
  /// Makes the call through `iPointer`, a pointer of interface `through`
  /// (with `iHelper` for the helper's calls), and releases whatever it
  /// handed out.
  void (*callThrough)(QOBBaseUnknown* iPointer, QOBPLMRootBrowserHelper& iHelper);

  /// Makes the call through the object's own pointer.
  void call(QOBMemObject& iObject, QOBPLMRootBrowserHelper& iHelper) const {
    callThrough(QOBMemOwnPointer(iObject, through), iHelper);
  }

  friend std::ostream& operator<<(std::ostream& oOut, const QOBMemOperation& iOperation) {
    return oOut << iOperation.name;
  }
};

/// Every operation of the table.
const std::vector<QOBMemOperation>& QOBMemOperations();
/// Names the cases of a table of operations after them.
struct QOBMemOperationName {
  template <class Info>
  std::string operator()(const Info& iInfo) const {
    return iInfo.param.name;
  }
};
/// The operation of the table named `iName` (which must be there).
const QOBMemOperation& QOBMemOperationNamed(std::string_view iName);

/// Objects on which every operation of the table has something to yield:
/// "O" answers to every interface and each of its relations leads to "T"
/// (each list three times); the helper lists "T" three times as the roots
/// of "O".
struct QOBMemEverything {
  explicit QOBMemEverything(QOBMemScene& ioScene);

  QOBMemObject& object;
  QOBMemObject& target;
  QOBSceneHelperAnswers answers;
  /// A helper answering from `answers` on the scene given.
  std::unique_ptr<QOBSceneHelper> HelperOn(QOBMemScene& iScene) const;
};
