/// \file
/// The interfaces an in-memory object can be configured to answer to.
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "QOBIID.h"
#include "QOBPlatformExport.h"

/// An interface that an in-memory object may answer to. The values are the
/// indexes of the interfaces' identifiers.
enum class QOBMemInterface : std::uint8_t {
  Component = IID_QOBIPLMComponent.Index,
  NavReference = IID_QOBIPLMNavReference.Index,
  NavInstance = IID_QOBIPLMNavInstance.Index,
  NavOccurrence = IID_QOBIPLMNavOccurrence.Index,
  NavRepReference = IID_QOBIPLMNavRepReference.Index,
  NavRepInstance = IID_QOBIPLMNavRepInstance.Index,
  NavRepOccurrence = IID_QOBIPLMNavRepOccurrence.Index,
  NavEntity = IID_QOBIPLMNavEntity.Index,
  KUDPLMObjectUI = IID_QOBIImmKUDPLMObjectUI.Index,
  NavigateObject = IID_QOBINavigateObject.Index,
  LomObject = IID_QOBILomObject.Index,
  Alias = IID_QOBIAlias.Index,
  OccurrenceNavigate = IID_QOBIImmOccurrenceNavigate.Index,
  ComponentsSet = IID_QOBIPLMComponentsSet.Index,
};

/// A set of QOBMemInterface values.
class QOBMemInterfaces {
 public:
  constexpr QOBMemInterfaces() noexcept = default;
  /// The set of the interfaces listed: `{NavOccurrence, Component}`.
  constexpr QOBMemInterfaces(std::initializer_list<QOBMemInterface> iInterfaces) noexcept {
    for (QOBMemInterface i : iInterfaces) Add(i);
  }
  /// Adds `iInterface` to the set.
  constexpr void Add(QOBMemInterface iInterface) noexcept { _bits |= _Bit(iInterface); }
  /// Whether `iInterface` is in the set.
  constexpr bool Has(QOBMemInterface iInterface) const noexcept { return (_bits & _Bit(iInterface)) != 0; }
  /// The number of interfaces in the set.
  constexpr int Count() const noexcept { return std::popcount(_bits); }
  /// The number of interfaces of the set before `iInterface` in the order
  /// of their identifiers.
  constexpr int CountBefore(QOBMemInterface iInterface) const noexcept {
    return std::popcount(static_cast<std::uint16_t>(_bits & (_Bit(iInterface) - 1u)));
  }
  /// Whether a query for `iIID` finds one of the interfaces of the set.
  constexpr bool Has(const IID& iIID) const noexcept {
    return iIID.Index < QOBInterfaceCount && (_bits & (std::uint32_t{1} << iIID.Index)) != 0;
  }

 private:
  static constexpr std::uint16_t _Bit(QOBMemInterface iInterface) noexcept {
    return static_cast<std::uint16_t>(1u << static_cast<unsigned>(iInterface));
  }
  // Two bytes, so that an object's small fields leave room for a result code.
  static_assert(QOBInterfaceCount <= 16, "a set of interfaces holds one bit per interface number");
  std::uint16_t _bits = 0;
};

/// Every configurable interface, in the order of their identifiers.
inline constexpr QOBMemInterface QOBMemAllInterfaces[] = {
    QOBMemInterface::Component,      QOBMemInterface::NavReference,   QOBMemInterface::NavInstance,
    QOBMemInterface::NavOccurrence,  QOBMemInterface::NavRepReference, QOBMemInterface::NavRepInstance,
    QOBMemInterface::NavRepOccurrence, QOBMemInterface::NavEntity,    QOBMemInterface::KUDPLMObjectUI,
    QOBMemInterface::NavigateObject, QOBMemInterface::LomObject,      QOBMemInterface::Alias,
    QOBMemInterface::OccurrenceNavigate, QOBMemInterface::ComponentsSet,
};

/// The platform's name of an interface ("QOBIPLMComponent", ...).
QOBPLATFORM_EXPORT std::string_view QOBMemInterfaceName(QOBMemInterface iInterface) noexcept;
/// The interface of a platform name, if there is one.
QOBPLATFORM_EXPORT std::optional<QOBMemInterface> QOBMemInterfaceNamed(std::string_view iName) noexcept;
