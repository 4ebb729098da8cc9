/// \file
/// Knowledge typing services.
#pragma once

#include "QOBILomObject.h"
#include "QOBIType.h"

/// Looks up knowledge types by name.
class QOBPLATFORM_EXPORT QOBLomTypeProtectedServices {
 public:
  /// Sets `oType` to the knowledge type named `iTypeName`.
  static HRESULT RetrieveKnowledgeType(const char* iTypeName, QOBIType_var& oType);
};

/// Asks knowledge objects about their types.
class QOBPLATFORM_EXPORT QOBLomObjectTypeAccessProtectedServices {
 public:
  /// Writes into `oSupports` whether `iObject` supports `iType`.
  static HRESULT DoesObjectSupportsType(QOBILomObject_var iObject, QOBIType_var iType,
                                        unsigned char& oSupports);
};
