/*
 * Checks a scene that the test body builds itself: SetUp takes a snapshot, and TearDown reports
 * broken scene rules, unbalanced references and open unlocker scopes as test failures. A derived
 * fixture that overrides either must call it too, or the comparison loses its baseline or never
 * happens.
 */
#include "QOBSceneTest.h"

#include <sstream>

#include "QOBPLMExtendedNavigationUnlocker.h"
#include "QOBSceneCheck.h"

std::string Describe(const QOBMemBalance& iBalance) {
  std::ostringstream out;
  out << "lists " << iBalance.lists;
  // A gain of two on Wheel prints as "Wheel +2"; a loss brings its own minus sign.
  for (const auto& [name, delta] : iBalance.objects) out << ", " << name << " " << (delta > 0 ? "+" : "") << delta;
  if (iBalance.usedAfterRelease != 0) out << ", calls through released pointers " << iBalance.usedAfterRelease;
  return out.str();
}

void QOBSceneTest::SetUp() { _before = scene.Snapshot(); }

void ExpectSoundScene(const std::vector<QOBSceneFault>& iFaults) {
  // ADD_FAILURE does not end the test, so each fault is reported.
  for (const QOBSceneFault& fault : iFaults)
    ADD_FAILURE() << "the test's scene breaks a rule of scene files: " << fault.place << ": " << fault.fault;
}

void QOBSceneTest::TearDown() {
  // The scene as the test built it, which the loader would take as a file.
  ExpectSoundScene(QOBCheckScene(scene));
  const QOBMemBalance balance = scene.BalanceSince(_before);
  EXPECT_TRUE(balance.balanced) << Describe(balance);
  EXPECT_EQ(QOBPLMExtendedNavigationUnlocker::OpenScopes(), 0);
}

QOBMemObject& QOBSceneTest::Obj(const std::string& iName) {
  QOBMemObject* object = scene.Find(iName);
  if (!object) throw std::invalid_argument("no object named " + iName);
  return *object;
}

std::vector<std::string> QOBSceneTest::TracedOps() const {
  std::vector<std::string> ops;
  for (const QOBMemCall& call : scene.Trace()) ops.push_back(call.op);
  return ops;
}

std::string NameOf(const QOBMemScene& iScene, QOBBaseUnknown* iPointer) {
  return iPointer ? iScene.NameOf(iPointer) : "null";
}
