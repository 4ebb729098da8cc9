// Taking a JSON value apart without memory, for when memory is what ran out.
#pragma once

#include "QOBBrowseOutput.h"

/// Destroys the members of `ioValue` from its leaves up, so that no value
/// is destroyed while it still holds members: the JSON library's destructor
/// first moves a value's members into a list of its own, which takes memory
/// in proportion to them, and an allocation that fails in a destructor ends
/// the program. Needs no memory and no stack: each step goes down the last
/// members from the top to a value without members, and removes it.
inline void QOBBrowseDismantle(QOBBrowseJson& ioValue) noexcept {
  const auto hasMembers = [](const QOBBrowseJson& iValue) {
    return (iValue.is_array() || iValue.is_object()) && !iValue.empty();
  };
  for (;;) {
    QOBBrowseJson* parent = nullptr;
    QOBBrowseJson* value = &ioValue;
    while (hasMembers(*value)) {
      parent = value;
      value = value->is_array() ? &value->get_ref<QOBBrowseJson::array_t&>().back()
                                : &value->get_ref<QOBBrowseJson::object_t&>().back().second;
    }
    if (!parent) return;
    if (parent->is_array())
      parent->get_ref<QOBBrowseJson::array_t&>().pop_back();
    else
      parent->get_ref<QOBBrowseJson::object_t&>().pop_back();
  }
}

/// Dismantles a JSON value when the scope ends, an exception's unwinding
/// included: the guard of a document that may grow large.
class QOBBrowseJsonTeardown {
 public:
  explicit QOBBrowseJsonTeardown(QOBBrowseJson& ioValue) noexcept : _value(ioValue) {}
  QOBBrowseJsonTeardown(const QOBBrowseJsonTeardown&) = delete;
  QOBBrowseJsonTeardown& operator=(const QOBBrowseJsonTeardown&) = delete;
  ~QOBBrowseJsonTeardown() { QOBBrowseDismantle(_value); }

 private:
  QOBBrowseJson& _value;
};
