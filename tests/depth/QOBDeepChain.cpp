/*
 * Builds in-memory scenes whose objects form one long chain, sends the library's walk down it and
 * measures the result. The constructors reduce both kinds of cycle to one number, the level to
 * lead back to, with 0 for an open chain, and _Build() links the scene from it. Walk() then starts
 * from what _Build() left: the object named "L1", or the root stored in the answers.
 * QOBRunOnStack() knows nothing of chains; it only gives any work a stack of a chosen size and
 * hands its exception back to the caller.
 */
#include "QOBDeepChain.h"

#include <pthread.h>

#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "QOBListPtr.h"
#include "QOBPLMExtendedNavigationUnlocker.h"
#include "QOBPLMRootBrowser.h"
#include "QOBPLMShadeBrowser.h"

namespace {
using enum QOBMemInterface;

// Kept by hand: a walk missing here is also missing from the tests that take their parameters from
// QOBAllWalks().
constexpr QOBWalk kWalks[] = {QOBWalk::Occurrences, QOBWalk::NavigationChildren, QOBWalk::Documents,
                              QOBWalk::FakeNodes};

/// Adds `iDepth` objects "L1", "L2", ... with `iInterfaces`, and links each to
/// the next through `iLink`.
std::vector<QOBMemObject*> AddChain(QOBMemScene& ioScene, std::size_t iDepth, QOBMemInterfaces iInterfaces,
                                    void (*iLink)(QOBMemObject& ioParent, QOBMemObject& ioChild)) {
  // Holds addresses while more objects are added, so it relies on the scene never moving an
  // object.
  std::vector<QOBMemObject*> chain;
  chain.reserve(iDepth);
  for (std::size_t level = 1; level <= iDepth; ++level) {
    chain.push_back(&ioScene.Add("L" + std::to_string(level), iInterfaces));
    // Levels count from 1 and indexes from 0: at level 3, chain[1] is "L2" and chain.back() is
    // "L3".
    if (level > 1) iLink(*chain[level - 2], *chain.back());
  }
  return chain;
}

// Replaces the whole list, so a parent keeps only the child linked last.
void LinkChildOccurrence(QOBMemObject& ioParent, QOBMemObject& ioChild) {
  ioParent.childOccurrences = {&ioChild};
}

void LinkChild(QOBMemObject& ioParent, QOBMemObject& ioChild) {
  ioParent.EditRare().children = std::vector<QOBMemObject*>{&ioChild};
}

/// Releases the entries of the shade lists, whatever happens.
struct ShadeLists {
  // The destructor gives up one reference per entry, counting positions from 1 and skipping null
  // entries.
  QOBListPtrQOBBaseUnknown items{0}, items3d{0};
  ~ShadeLists() {
    for (QOBListPtrQOBBaseUnknown* list : {&items, &items3d})
      for (int position = 1; position <= list->Size(); ++position)
        if (QOBBaseUnknown* entry = (*list)[position]) entry->Release();
  }
};
}  // namespace

std::span<const QOBWalk> QOBAllWalks() { return kWalks; }

std::string_view QOBWalkName(QOBWalk iWalk) {
  switch (iWalk) {
    case QOBWalk::Occurrences: return "occurrences";
    case QOBWalk::NavigationChildren: return "navigation children";
    case QOBWalk::Documents: return "documents";
    case QOBWalk::FakeNodes: return "fake nodes";
  }
  return "?";
}

void PrintTo(QOBWalk iWalk, std::ostream* oOut) { *oOut << QOBWalkName(iWalk); }

QOBDeepChain::QOBDeepChain(QOBWalk iWalk, std::size_t iDepth, QOBChainEnd iEnd) : _walk(iWalk), _depth(iDepth) {
  // _Build() uses the first and last elements of the chain, which an empty one lacks.
  if (iDepth == 0) throw std::invalid_argument("a chain has at least one level");
  _Build(iEnd == QOBChainEnd::Cyclic ? 1 : 0);
}

QOBDeepChain::QOBDeepChain(QOBWalk iWalk, std::size_t iDepth, QOBBackEdge iBackEdge) : _walk(iWalk), _depth(iDepth) {
  if (iDepth == 0) throw std::invalid_argument("a chain has at least one level");
  // With a depth of 3, levels 1 to 3 pass; 0 is refused because _Build() would take it for an open
  // chain.
  if (iBackEdge.level == 0 || iBackEdge.level > iDepth)
    throw std::invalid_argument("a chain of " + std::to_string(iDepth) + " levels has no level " +
                                std::to_string(iBackEdge.level) + " to lead back to");
  _Build(iBackEdge.level);
}

void QOBDeepChain::_Build(std::size_t iBackTo) {
  switch (_walk) {
    case QOBWalk::Occurrences: {
      const std::vector<QOBMemObject*> chain = AddChain(_scene, _depth, {NavOccurrence, Component}, LinkChildOccurrence);
      // Level 1 is chain[0]. When iBackTo equals the depth, the last object becomes its own child.
      if (iBackTo) LinkChildOccurrence(*chain.back(), *chain[iBackTo - 1]);
      break;
    }
    case QOBWalk::NavigationChildren: {
      const std::vector<QOBMemObject*> chain = AddChain(_scene, _depth, {NavigateObject, Component}, LinkChild);
      if (iBackTo) LinkChild(*chain.back(), *chain[iBackTo - 1]);
      break;
    }
    case QOBWalk::Documents: {
      // Every occurrence stands for the same document reference, so each is
      // a document child of the one before.
      QOBMemObject& document = _scene.Add("Document", {NavReference, Component});
      document.EditRare().plmType = "Document";
      const std::vector<QOBMemObject*> chain =
          AddChain(_scene, _depth, {NavOccurrence, Component, NavigateObject}, LinkChild);
      for (QOBMemObject* occurrence : chain) occurrence->referenceOfOccurrence = &document;
      if (iBackTo) LinkChild(*chain.back(), *chain[iBackTo - 1]);
      break;
    }
    case QOBWalk::FakeNodes: {
      // Fake nodes down to one real node, under the frame window's content.
      const std::vector<QOBMemObject*> chain = AddChain(_scene, _depth, {NavigateObject}, LinkChild);
      QOBMemObject& real = _scene.Add("Real", {Component});
      // This assignment replaces the list, so the back edge has to be appended after it; the real
      // node comes first and the cycle second.
      chain.back()->EditRare().children = std::vector<QOBMemObject*>{&real};
      if (iBackTo) chain.back()->EditRare().children->push_back(chain[iBackTo - 1]);
      QOBMemObject& content = _scene.Add("Content", {});
      _scene.frame.layout = true;
      _scene.frame.layoutWindow = true;
      _scene.frame.content = &content;
      _answers.roots[&content] = {chain.front()};
      break;
    }
  }
}

std::size_t QOBDeepChain::Expected() const {
  if (_walk == QOBWalk::FakeNodes) return 1;
  // Only the variable's presence counts, even with an empty value. It is read at each call, so it
  // must not change between Walk() and Expected().
  if (_walk == QOBWalk::Documents && std::getenv("SHADDING_ODT_MODE")) return 1;
  return _depth;
}

std::size_t QOBDeepChain::Walk() {
  // Declared first and so destroyed last: the scene is still active while everything below is
  // released.
  const QOBMemScene::Activation activation(_scene);
  const int unlockersBefore = QOBPLMExtendedNavigationUnlocker::OpenScopes();
  const QOBMemSnapshot before = _scene.Snapshot();
  std::size_t appended = 0;
  if (_walk == QOBWalk::FakeNodes) {
    QOBSceneHelper helper(_scene, _answers);
    QOBListValQOBBaseUnknown_var roots;
    QOBPLMRootBrowser::RetrieveRootsNoFake(roots, helper);
    appended = static_cast<std::size_t>(roots.Size());
  } else {
    // Depends on the name that AddChain() gives the first level.
    QOBBaseUnknown_var top(_scene.Find("L1")->Unknown());
    ShadeLists lists;
    QOBPLMShadeBrowser::GetRecursiveItemsToShade(top, lists.items, lists.items3d);
    appended = static_cast<std::size_t>(lists.items.Size());
  }
  // The lists and references of both branches went out of scope at their closing braces; compared
  // any earlier, they would still count as held.
  _balanced = _scene.BalanceSince(before).balanced && QOBPLMExtendedNavigationUnlocker::OpenScopes() == unlockersBefore;
  return appended;
}

void QOBRunOnStack(std::size_t iStackBytes, const std::function<void()>& iWork) {
  // Lives on the caller's stack, which is sound because the join below keeps this function from
  // returning while the thread runs.
  struct Start {
    const std::function<void()>* work;
    std::exception_ptr error;
  } start{&iWork, nullptr};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // Fails, for example, for a size below the system's minimum for a thread.
  if (pthread_attr_setstacksize(&attributes, iStackBytes) != 0) {
    pthread_attr_destroy(&attributes);
    throw std::invalid_argument("cannot give a thread a stack of " + std::to_string(iStackBytes) + " bytes");
  }
  pthread_t thread;
  const int created = pthread_create(
      &thread, &attributes,
      [](void* iStart) -> void* {
        Start& start = *static_cast<Start*>(iStart);
        try {
          (*start.work)();
        } catch (...) {
          // An exception that left the thread's start function would end the whole program, so it
          // is carried over and rethrown after the join.
          start.error = std::current_exception();
        }
        return nullptr;
      },
      &start);
  pthread_attr_destroy(&attributes);
  if (created != 0) throw std::runtime_error("cannot start a thread");
  pthread_join(thread, nullptr);
  if (start.error) std::rethrow_exception(start.error);
}
