/// \file
/// PLM type handles and the type descriptor.
#pragma once

#include <string>

#include "QOBIPLMComponent.h"

/// Names the repository a PLM type belongs to.
enum QOBPLMRepositoryName : int {
  /// No particular repository.
  QOBPLMRepositoryName_Null = 0,
};

/// A handle on a PLM type, or on no type.
class QOBPLATFORM_EXPORT QOBPLMTypeH {
 public:
  /// The PLM type of `iComponent`; no type for a null component or one
  /// without a PLM type.
  explicit QOBPLMTypeH(QOBIPLMComponent* iComponent);
  /// The PLM type named `iTypeName` in `iRepository`.
  QOBPLMTypeH(const char* iTypeName, QOBPLMRepositoryName iRepository);
  /// A handle on the same type.
  QOBPLMTypeH(const QOBPLMTypeH&) = default;
  /// Makes it a handle on the other's type.
  QOBPLMTypeH& operator=(const QOBPLMTypeH&) = default;
  ~QOBPLMTypeH();

  /// Whether the handle stands for a type.
  bool HasType() const noexcept { return !_name.empty(); }
  /// The type's name; empty for no type.
  const std::string& Name() const noexcept { return _name; }

 private:
  std::string _name;
};

/// Relations between PLM types.
class QOBPLATFORM_EXPORT QOBPLMTypeDescriptor {
 public:
  /// S_OK when `iType` is `iKind` or derives from it; another code otherwise.
  static HRESULT IsKindOf(const QOBPLMTypeH& iType, const QOBPLMTypeH& iKind);
};
