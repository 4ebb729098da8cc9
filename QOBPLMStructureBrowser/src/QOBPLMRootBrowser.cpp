// Root browsing: node resolution, folder classification, roots and copy
// roots, and the helper class callers derive from.
#include "QOBPLMRootBrowser.h"

#include "QOBBrowserSupport.h"
#include "QOBIImmKUDPLMObjectUI.h"
#include "QOBIPLMNavInstance.h"
#include "QOBIPLMNavOccurrence.h"
#include "QOBIPLMNavReference.h"
#include "QOBIPLMNavRepInstance.h"
#include "QOBIPLMNavRepOccurrence.h"
#include "QOBIPLMNavRepReference.h"
#include "QOBPLMExtendedNavigationUnlocker.h"

using namespace QOBBrowserSupport;

namespace {

/// The node's UI object: present only when the query succeeds and yields a
/// pointer.
OwnedRef<QOBIImmKUDPLMObjectUI> QueryUIObject(const QOBBaseUnknown_var& iNode) {
  return Query<QOBIImmKUDPLMObjectUI>(iNode.Get(), IID_QOBIImmKUDPLMObjectUI);
}

}  // namespace

// ---------------------------------------------------------------------------
// Node resolution

HRESULT QOBPLMRootBrowser::GetReference(QOBBaseUnknown_var& iNode, QOBIPLMComponent_var& oReference) {
  QOBPLMExtendedNavigationUnlocker unlocker;
  if (!iNode) return E_FAIL;

  QOBIPLMNavInstance_var instance = iNode;
  QOBIPLMNavReference_var reference = iNode;
  QOBIPLMNavOccurrence_var occurrence = iNode;
  QOBIPLMNavRepInstance_var repInstance = iNode;
  QOBIPLMNavRepReference_var repReference = iNode;
  QOBIPLMComponent_var component = iNode;
  OwnedRef<QOBIImmKUDPLMObjectUI> uiObject = QueryUIObject(iNode);

  if (!!instance) {
    CastYielded<QOBIPLMNavReference>(reference, [&](auto& oRef) { instance->GetReferenceOfInstance(oRef); });
  } else if (!!repInstance) {
    CastYielded<QOBIPLMNavRepReference>(repReference,
                                        [&](auto& oRef) { repInstance->GetRepReferenceOfRepInstance(oRef); });
  } else if (!!occurrence) {
    CastYielded<QOBIPLMNavReference>(reference, [&](auto& oRef) { occurrence->GetReferenceOfOccurrence(oRef); });
  } else if (uiObject) {
    CastYielded<QOBIPLMComponent>(oReference, [&](auto& oRef) { uiObject->GetReferenceComponent(oRef); });
  } else if (!!component) {
    oReference = component;
  }
  uiObject.Reset();

  if (!!oReference) return S_OK;
  if (!!reference) {
    oReference = reference;
    return S_OK;
  }
  if (!!repReference) {
    oReference = repReference;
    return S_OK;
  }
  return E_FAIL;
}

HRESULT QOBPLMRootBrowser::GetInstance(QOBBaseUnknown_var& iNode, QOBIPLMComponent_var& oInstance) {
  QOBPLMExtendedNavigationUnlocker unlocker;
  if (!iNode) return E_FAIL;

  QOBIPLMNavInstance_var instance = iNode;
  QOBIPLMNavReference_var reference = iNode;
  QOBIPLMNavOccurrence_var occurrence = iNode;
  QOBIPLMNavRepInstance_var repInstance = iNode;
  QOBIPLMNavRepReference_var repReference = iNode;
  QOBIPLMNavRepOccurrence_var repOccurrence = iNode;
  OwnedRef<QOBIImmKUDPLMObjectUI> uiObject = QueryUIObject(iNode);
  HRESULT result = S_OK;

  if (!!occurrence) {
    CastYielded<QOBIPLMNavInstance>(instance, [&](auto& oInst) { occurrence->GetInstanceOfOccurrence(oInst); });
  } else if (!!repOccurrence) {
    CastYielded<QOBIPLMNavRepInstance>(repInstance,
                                       [&](auto& oInst) { repOccurrence->GetRepInstanceOfRepOccurrence(oInst); });
  } else if (!!reference || !!repReference) {
    result = S_FALSE;
  } else if (uiObject) {
    CastYielded<QOBIPLMComponent>(oInstance, [&](auto& oInst) { uiObject->GetInstanceComponent(oInst); });
  }
  uiObject.Reset();

  // A representation instance wins over a navigation instance: it is
  // assigned last.
  if (!!instance) oInstance = instance;
  if (!!repInstance) oInstance = repInstance;
  return result;
}

HRESULT QOBPLMRootBrowser::GetReferenceInstance(QOBBaseUnknown_var& iNode, QOBIPLMComponent_var& oReference,
                                                QOBIPLMComponent_var& oInstance) {
  if (!iNode) return E_FAIL;
  const HRESULT referenceResult = GetReference(iNode, oReference);
  if (referenceResult < 0) return referenceResult;
  return GetInstance(iNode, oInstance);
}

// ---------------------------------------------------------------------------
// The class's special members and the module marker

QOBPLMRootBrowser& QOBPLMRootBrowser::operator=(const QOBPLMRootBrowser&) = default;
QOBPLMRootBrowser& QOBPLMRootBrowser::operator=(QOBPLMRootBrowser&&) noexcept = default;

QOBPLMRootBrowserHelper::QOBPLMRootBrowserHelper() = default;
QOBPLMRootBrowserHelper::QOBPLMRootBrowserHelper(const QOBPLMRootBrowserHelper&) = default;
QOBPLMRootBrowserHelper::QOBPLMRootBrowserHelper(QOBPLMRootBrowserHelper&&) noexcept = default;
QOBPLMRootBrowserHelper& QOBPLMRootBrowserHelper::operator=(const QOBPLMRootBrowserHelper&) = default;
QOBPLMRootBrowserHelper& QOBPLMRootBrowserHelper::operator=(QOBPLMRootBrowserHelper&&) noexcept = default;

int ORVALEK_TIRU2_INTERNAL_QOBPLMStructureBrowser() { return 1; }
