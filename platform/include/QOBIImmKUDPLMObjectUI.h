/// \file
/// The QOBIImmKUDPLMObjectUI interface and its handle.
#pragma once

#include "QOBInterfaceMacros.h"
#include "QOBIPLMComponent.h"

/// A UI object that stands for a PLM object.
class QOBPLATFORM_EXPORT QOBIImmKUDPLMObjectUI : public QOBBaseUnknown {
 public:
  /// The identifier that casts to this interface ask for.
  static constexpr const IID& ClassIID = IID_QOBIImmKUDPLMObjectUI;

  /// Yields the component of the reference the UI object stands for, or leaves `oComponent`
  /// untouched.
  virtual HRESULT GetReferenceComponent(QOBIPLMComponent*& oComponent) = 0;

  /// Yields the component of the instance the UI object stands for, or leaves `oComponent`
  /// untouched.
  virtual HRESULT GetInstanceComponent(QOBIPLMComponent*& oComponent) = 0;

 protected:
  ~QOBIImmKUDPLMObjectUI() = default;
};

QOB_DECLARE_HANDLE(QOBIImmKUDPLMObjectUI);
