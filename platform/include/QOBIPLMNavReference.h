/// \file
/// The QOBIPLMNavReference interface and its handle.
#pragma once

#include <cstdint>

#include "QOBInterfaceMacros.h"
#include "QOBListPtr.h"

/// A product reference.
class QOBPLATFORM_EXPORT QOBIPLMNavReference : public QOBBaseUnknown {
 public:
  /// The identifier that casts to this interface ask for.
  static constexpr const IID& ClassIID = IID_QOBIPLMNavReference;

  /// Appends the child navigation entities of the reference to `oEntities`, one reference each for
  /// the caller. The two selectors choose which entities are listed.
  virtual HRESULT GetChildEntitiesOfReference(QOBListPtrQOBIPLMNavEntity& oEntities, const std::int32_t& iSelector1, const std::int32_t& iSelector2) = 0;

 protected:
  ~QOBIPLMNavReference() = default;
};

QOB_DECLARE_HANDLE(QOBIPLMNavReference);
