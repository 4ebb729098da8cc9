/*
 * Runs the shade collection on an in-memory scene and checks after each run both what was appended
 * and who holds references. A run notes the list sizes and a snapshot of the counts, collects,
 * audits the entries behind the noted positions, and turns them into names to compare. Both lists
 * keep growing from run to run until their entries are released, which has to happen before a
 * balance is expected to be even. The fault sweep repeats such runs, and the scene builders at the
 * end supply the objects.
 */
#include "QOBShadeTest.h"

#include <cstdlib>
#include <algorithm>
#include <map>
#include <stdexcept>

#include "QOBPLMExtendedNavigationUnlocker.h"
#include "QOBPLMShadeBrowser.h"

// Presence alone counts: a variable set to an empty value still gives true where the platform
// keeps such a variable.
bool OdtModeOfThisRun() { return std::getenv("SHADDING_ODT_MODE") != nullptr; }

namespace {
/// Whether `iPart` is the beginning of `iWhole`.
bool IsPrefix(const std::vector<std::string>& iPart, const std::vector<std::string>& iWhole) {
  // The size test comes first because std::equal reads as many elements of `iWhole` as `iPart`
  // has. An empty `iPart`, left by a fault before the first append, passes.
  return iPart.size() <= iWhole.size() && std::equal(iPart.begin(), iPart.end(), iWhole.begin());
}

/// The base object of the named object of `iScene`.
QOBBaseUnknown* ObjectOf(QOBMemScene& iScene, const std::string& iName) {
  QOBMemObject* object = iScene.Find(iName);
  // A mistyped name in a case ends the test with that name instead of a null dereference.
  if (!object) throw std::invalid_argument("no object named " + iName);
  return object->Unknown();
}

void PrintNames(std::ostream& out, const std::vector<std::string>& iNames) {
  out << "[";
  for (std::size_t i = 0; i < iNames.size(); ++i) out << (i ? ", " : "") << iNames[i];
  out << "]";
}
}  // namespace

std::ostream& operator<<(std::ostream& out, const ShadeOutcome& o) {
  out << "{" << o.result << ", items ";
  PrintNames(out, o.items);
  out << ", 3D items ";
  PrintNames(out, o.items3d);
  return out << "}";
}

void QOBShadeTest::TearDown() {
  ReleaseEntries();
  QOBSceneTest::TearDown();
}

void QOBShadeTest::Preset(const std::string& iName) {
  QOBBaseUnknown* object = ObjectOf(*_shaded, iName);
  for (QOBListPtrQOBBaseUnknown* list : {&items, &items3d}) {
    list->Append(object);
    // One reference per list, so the object gains two in all, matching the two releases in
    // ReleaseEntries().
    object->AddRef();
  }
}

ShadeOutcome QOBShadeTest::Shade(const std::string& iNode) {
  // The handle exists before the other overload takes its snapshot, so a reference it holds is not
  // counted as gained by the run.
  QOBBaseUnknown_var node = iNode == "null" ? nullptr : ObjectOf(*_shaded, iNode);
  return Shade(node);
}

ShadeOutcome QOBShadeTest::Shade(QOBBaseUnknown_var& iNode) {
  // List positions start at 1, so with one preset entry the first new one is at 2.
  const int firstItem = items.Size() + 1;
  const int first3DItem = items3d.Size() + 1;
  const QOBMemSnapshot before = _shaded->Snapshot();
  HRESULT result = S_OK;
  try {
    result = QOBPLMShadeBrowser::GetRecursiveItemsToShade(iNode, items, items3d);
  } catch (...) {
    // A run that throws is audited too; the bare rethrow keeps the exception's type, which
    // SweepFaults() checks.
    CheckNewEntries(before, firstItem, first3DItem);
    throw;
  }
  CheckNewEntries(before, firstItem, first3DItem);
  return NewEntries(result, firstItem, first3DItem);
}

std::vector<std::string> QOBShadeTest::Names(QOBListPtrQOBBaseUnknown& iList) {
  std::vector<std::string> names;
  for (int position = 1; position <= iList.Size(); ++position) names.push_back(NameOf(*_shaded, iList[position]));
  return names;
}

void QOBShadeTest::ReleaseEntries() {
  for (QOBListPtrQOBBaseUnknown* list : {&items, &items3d}) {
    for (int position = 1; position <= list->Size(); ++position)
      if (QOBBaseUnknown* entry = (*list)[position]) entry->Release();
    // Emptying comes after the releases, which need the pointers. A second call then finds nothing
    // to release, so TearDown() can follow a test that has already released.
    list->RemoveAll(QOBCollec::ReleaseAllocatedMemory);
  }
}

void QOBShadeTest::CheckNewEntries(const QOBMemSnapshot& iBefore, int iFirstItem, int iFirst3DItem) {
  // Every entry is the base object of a scene object, and the only
  // references gained since are the entries' own.
  std::map<std::string, long> entries;
  for (auto [list, first] : {std::pair{&items, iFirstItem}, std::pair{&items3d, iFirst3DItem}}) {
    for (int position = first; position <= list->Size(); ++position) {
      QOBBaseUnknown* entry = (*list)[position];
      const std::string name = NameOf(*_shaded, entry);
      // A failed ASSERT leaves this function only: the balance below goes unchecked, but the
      // caller carries on.
      ASSERT_NE(name, "null") << "null entry at " << position;
      ASSERT_FALSE(name.empty()) << "an entry that is no object of the scene";
      // The name alone would not do, since it is the pointer that tells the base object from
      // another interface of the same object.
      EXPECT_EQ(entry, ObjectOf(*_shaded, name)) << name << " entered through another interface than its base object";
      // Both lists count into one map: an RI in items and 3D items must have gained two
      // references, an RR in items alone one.
      ++entries[name];
    }
  }
  const QOBMemBalance balance = _shaded->BalanceSince(iBefore);
  EXPECT_EQ(balance.objects, entries) << "references gained other than one per entry";
  EXPECT_EQ(balance.lists, 0) << "platform lists left undeleted";
}

ShadeOutcome QOBShadeTest::NewEntries(HRESULT iResult, int iFirstItem, int iFirst3DItem) {
  ShadeOutcome outcome{iResult, {}, {}};
  for (int position = iFirstItem; position <= items.Size(); ++position)
    outcome.items.push_back(NameOf(*_shaded, items[position]));
  for (int position = iFirst3DItem; position <= items3d.Size(); ++position)
    outcome.items3d.push_back(NameOf(*_shaded, items3d[position]));
  return outcome;
}

void QOBShadeTest::SweepFaults(const std::string& iNode) {
  // The first run of a process may build the document types as well; the
  // runs below do not.
  Shade(iNode);
  ReleaseEntries();
  // The count restarts here so that it covers the whole run alone and gives the sweep its upper
  // bound.
  _shaded->ResetCalls();
  const ShadeOutcome whole = Shade(iNode);
  ReleaseEntries();
  const std::uint64_t calls = _shaded->CallCount();
  // Each pass makes two runs, one faulted and one whole: 5 calls give 10 runs.
  for (std::uint64_t failAt = 1; failAt <= calls; ++failAt) {
    SCOPED_TRACE("fault at call " + std::to_string(failAt));
    _shaded->ResetCalls();
    _shaded->FailAt(failAt);
    // Taken with both lists empty, so once the entries are released nothing at all may remain, a
    // stricter test than the audit inside Shade().
    const QOBMemSnapshot before = _shaded->Snapshot();
    EXPECT_THROW(Shade(iNode), QOBPlatformError);
    EXPECT_EQ(QOBPLMExtendedNavigationUnlocker::OpenScopes(), 0);
    // Each list is compared on its own, as a fault can fall between the two appends of one object.
    // For a whole of RI, RR, a lone RI passes and a lone RR fails.
    EXPECT_TRUE(IsPrefix(Names(items), whole.items)) << ::testing::PrintToString(Names(items));
    EXPECT_TRUE(IsPrefix(Names(items3d), whole.items3d)) << ::testing::PrintToString(Names(items3d));
    ReleaseEntries();
    const QOBMemBalance balance = _shaded->BalanceSince(before);
    EXPECT_TRUE(balance.balanced) << Describe(balance);

    // Zero turns the fault off, so this run must complete; anything the failed run left behind
    // that alters the walk shows as a difference.
    _shaded->FailAt(0);
    EXPECT_EQ(Shade(iNode), whole);
    ReleaseEntries();
  }
}

void PrintTo(const ShadeCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

namespace shade {

QOBMemObject& Occurrence(QOBMemScene& s, const std::string& iName, QOBMemObject* iReference) {
  // No NavigateObject here: a case whose occurrence needs navigation children adds the object
  // itself.
  QOBMemObject& occurrence = s.Add(iName, {NavOccurrence, Component});
  occurrence.referenceOfOccurrence = iReference;
  return occurrence;
}

QOBMemObject& Reference(QOBMemScene& s, const std::string& iName) {
  return s.Add(iName, {NavReference, Component});
}

QOBMemObject& RepInstance(QOBMemScene& s, const std::string& iName, QOBMemObject* iRepReference,
                          bool iOnceInstanciable) {
  QOBMemObject& repInstance = s.Add(iName, {NavRepInstance, NavEntity, Component});
  repInstance.repReferenceOfRepInstance = iRepReference;
  repInstance.onceInstanciable = iOnceInstanciable;
  return repInstance;
}

QOBMemObject& RepReference(QOBMemScene& s, const std::string& iName) {
  return s.Add(iName, {NavRepReference, Component});
}

// Without Component, unlike the builders above: the cases expect representation occurrences among
// the 3D items only.
QOBMemObject& RepOccurrence(QOBMemScene& s, const std::string& iName) { return s.Add(iName, {NavRepOccurrence}); }

QOBMemObject& TypedChild(QOBMemScene& s, const std::string& iName, const char* iType) {
  QOBMemObject& child = s.Add(iName, {NavInstance, Component});
  if (iType) {
    // This adds a second object to the scene: a child P brings P.ref with it.
    child.referenceOfInstance = &Reference(s, iName + ".ref");
    child.referenceOfInstance->EditRare().plmType = iType;
  }
  return child;
}

}  // namespace shade
