/// \file
/// Interface identifiers.
#pragma once

#include <cstdint>

/// Identifies an interface (or the base object) in a QueryInterface call.
/// The platform numbers its interfaces densely, so an implementation can
/// answer a query with a table lookup.
struct IID {
  std::uint32_t Index;  ///< The interface's number, from 0 to QOBInterfaceCount - 1.

  friend constexpr bool operator==(const IID&, const IID&) = default;  ///< Same number, same interface.
};

/// The identifier of the base object: one pointer per object, whatever
/// interface it is asked through.
inline constexpr IID CLSID_QOBBaseUnknown{0};
inline constexpr IID IID_QOBIPLMComponent{1};  ///< QOBIPLMComponent.
inline constexpr IID IID_QOBIPLMNavReference{2};  ///< QOBIPLMNavReference.
inline constexpr IID IID_QOBIPLMNavInstance{3};  ///< QOBIPLMNavInstance.
inline constexpr IID IID_QOBIPLMNavOccurrence{4};  ///< QOBIPLMNavOccurrence.
inline constexpr IID IID_QOBIPLMNavRepReference{5};  ///< QOBIPLMNavRepReference.
inline constexpr IID IID_QOBIPLMNavRepInstance{6};  ///< QOBIPLMNavRepInstance.
inline constexpr IID IID_QOBIPLMNavRepOccurrence{7};  ///< QOBIPLMNavRepOccurrence.
inline constexpr IID IID_QOBIPLMNavEntity{8};  ///< QOBIPLMNavEntity.
inline constexpr IID IID_QOBIImmKUDPLMObjectUI{9};  ///< QOBIImmKUDPLMObjectUI.
inline constexpr IID IID_QOBINavigateObject{10};  ///< QOBINavigateObject.
inline constexpr IID IID_QOBILomObject{11};  ///< QOBILomObject.
inline constexpr IID IID_QOBIAlias{12};  ///< QOBIAlias.
inline constexpr IID IID_QOBIImmOccurrenceNavigate{13};  ///< QOBIImmOccurrenceNavigate.
inline constexpr IID IID_QOBIPLMComponentsSet{14};  ///< QOBIPLMComponentsSet.
inline constexpr IID IID_QOBIType{15};  ///< QOBIType.

/// One more than the highest identifier above.
inline constexpr std::uint32_t QOBInterfaceCount = 16;
