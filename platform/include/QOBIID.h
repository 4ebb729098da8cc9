// Interface identifiers.
#pragma once

#include <cstdint>

/// Identifies an interface (or the base object) in a QueryInterface call.
/// The platform numbers its interfaces densely, so an implementation can
/// answer a query with a table lookup.
struct IID {
  std::uint32_t Index;

  friend constexpr bool operator==(const IID&, const IID&) = default;
};

/// The identifier of the base object: one pointer per object, whatever
/// interface it is asked through.
inline constexpr IID CLSID_QOBBaseUnknown{0};
inline constexpr IID IID_QOBIPLMComponent{1};
inline constexpr IID IID_QOBIPLMNavReference{2};
inline constexpr IID IID_QOBIPLMNavInstance{3};
inline constexpr IID IID_QOBIPLMNavOccurrence{4};
inline constexpr IID IID_QOBIPLMNavRepReference{5};
inline constexpr IID IID_QOBIPLMNavRepInstance{6};
inline constexpr IID IID_QOBIPLMNavRepOccurrence{7};
inline constexpr IID IID_QOBIPLMNavEntity{8};
inline constexpr IID IID_QOBIImmKUDPLMObjectUI{9};
inline constexpr IID IID_QOBINavigateObject{10};
inline constexpr IID IID_QOBILomObject{11};
inline constexpr IID IID_QOBIAlias{12};
inline constexpr IID IID_QOBIImmOccurrenceNavigate{13};
inline constexpr IID IID_QOBIPLMComponentsSet{14};
inline constexpr IID IID_QOBIType{15};

/// One more than the highest identifier above.
inline constexpr std::uint32_t QOBInterfaceCount = 16;
