// What the shade collection tests share: a fixture that collects into two
// lists and owns their entries, scene shorthands, and the mode of the run.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "QOBListPtr.h"
#include "QOBSceneTest.h"

/// Whether this process runs with "SHADDING_ODT_MODE" set: the test suite
/// runs once each way, and the library took the setting from this same
/// environment when it was loaded.
bool OdtModeOfThisRun();

/// What one collection gave: its code and the names of the entries it
/// appended, in order.
struct ShadeOutcome {
  HRESULT result = S_OK;
  std::vector<std::string> items;
  std::vector<std::string> items3d;
  friend bool operator==(const ShadeOutcome&, const ShadeOutcome&) = default;
  friend std::ostream& operator<<(std::ostream& out, const ShadeOutcome& o);
};

/// A scene with two shade lists. Shade() runs the collection and checks at
/// once that every entry it appended is its object's base object and holds
/// one reference of its own; the entries are released before the scene's
/// balance is checked. The scene collected in is the fixture's own unless
/// ShadeIn() chooses another.
class QOBShadeTest : public QOBSceneTest {
 protected:
  void TearDown() override;

  /// Collects in `iScene` from now on.
  void ShadeIn(QOBMemScene& iScene) { _shaded = &iScene; }
  QOBMemScene& Shaded() { return *_shaded; }

  /// Appends a preset entry (with a reference of its own) to both lists.
  void Preset(const std::string& iName);
  /// Runs GetRecursiveItemsToShade on the named object ("null" for a null
  /// handle), through its base object pointer. What it appended is in the
  /// outcome; the lists keep it.
  ShadeOutcome Shade(const std::string& iNode);
  /// The same with a handle of the caller's choice.
  ShadeOutcome Shade(QOBBaseUnknown_var& iNode);
  /// The names of all entries of a list, preset ones included.
  std::vector<std::string> Names(QOBListPtrQOBBaseUnknown& iList);
  /// Releases every entry of both lists and empties them.
  void ReleaseEntries();
  /// Collects under `iNode` once whole, then with a fault injected at each
  /// of the platform calls that made, and checks that each fault closes
  /// every unlocker, releases all but the entries, and leaves the entries
  /// appended until then, each holding its reference for the caller; and
  /// that the next run collects everything again.
  void SweepFaults(const std::string& iNode);

  QOBListPtrQOBBaseUnknown items{0};
  QOBListPtrQOBBaseUnknown items3d{0};

 private:
  /// Checks the entries from positions `iFirstItem` and `iFirst3DItem` on
  /// against the reference counts taken in `iBefore`.
  void CheckNewEntries(const QOBMemSnapshot& iBefore, int iFirstItem, int iFirst3DItem);
  ShadeOutcome NewEntries(HRESULT iResult, int iFirstItem, int iFirst3DItem);

  QOBMemScene* _shaded = &scene;
};

/// One scene and what collecting under one of its nodes gives, in each mode.
struct ShadeCase {
  const char* label;
  std::function<void(QOBMemScene&)> build;
  /// The node: an object name, or "null".
  const char* node;
  ShadeOutcome expected;
  /// What differs with "SHADDING_ODT_MODE" set; the same as `expected`
  /// when absent.
  std::optional<ShadeOutcome> expectedInOdtMode = std::nullopt;
  /// What differs on a strict platform, in either mode; the same as the
  /// above when absent.
  std::optional<ShadeOutcome> expectedWhenStrict = std::nullopt;

  const ShadeOutcome& Expected() const {
    if (QOBMemScene::StrictByDefault() && expectedWhenStrict) return *expectedWhenStrict;
    return OdtModeOfThisRun() && expectedInOdtMode ? *expectedInOdtMode : expected;
  }
};

void PrintTo(const ShadeCase& iCase, std::ostream* oOut);

/// A shade test over a table of cases, each of which builds its scene
/// (`build`) before the test runs.
template <class Case>
class ShadeTableTest : public QOBShadeTest, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    QOBShadeTest::SetUp();
    this->GetParam().build(scene);
  }
};

/// Table-driven shade tests: each case is collected with a preset entry in
/// front, and with a fault injected at each of its platform calls.
class ShadeCaseTest : public ShadeTableTest<ShadeCase> {};

// Scene shorthands. Every object that stands for a PLM object answers to
// QOBIPLMComponent.
namespace shade {
using enum QOBMemInterface;

/// An occurrence of `iReference` (which may be null).
QOBMemObject& Occurrence(QOBMemScene& s, const std::string& iName, QOBMemObject* iReference = nullptr);
/// A product reference.
QOBMemObject& Reference(QOBMemScene& s, const std::string& iName);
/// A representation instance of `iRepReference` (which may be null).
QOBMemObject& RepInstance(QOBMemScene& s, const std::string& iName, QOBMemObject* iRepReference,
                          bool iOnceInstanciable);
/// A representation reference.
QOBMemObject& RepReference(QOBMemScene& s, const std::string& iName);
/// A representation occurrence.
QOBMemObject& RepOccurrence(QOBMemScene& s, const std::string& iName);
/// An instance whose reference "<name>.ref" is of PLM type `iType` (no
/// reference when `iType` is null, a reference without type when empty).
QOBMemObject& TypedChild(QOBMemScene& s, const std::string& iName, const char* iType);
}  // namespace shade
