// Builds a small product structure in memory and asks the library what to
// shade under its root occurrence.
#include <cstdio>
#include <optional>
#include <vector>

#include "QOBMemScene.h"
#include "QOBPLMShadeBrowser.h"

int main() {
  using enum QOBMemInterface;
  QOBMemScene scene;
  // The platform's static services (frame, typing) answer from this scene
  // while the activation lives; without it, the type hierarchy below would
  // be unknown and the manual left out without a word.
  const QOBMemScene::Activation activation(scene);

  // An assembly occurrence with one child occurrence and a manual among its
  // navigation children.
  QOBMemObject& bike = scene.Add("Bike.1", {NavOccurrence, Component, NavigateObject});
  QOBMemObject& wheel = scene.Add("Wheel.1", {NavOccurrence, Component});
  QOBMemObject& manual = scene.Add("Manual.1", {NavInstance, Component});
  QOBMemObject& manualReference = scene.Add("Manual", {NavReference, Component});
  bike.childOccurrences = {&wheel};
  bike.EditRare().children = std::vector<QOBMemObject*>{&manual};
  manual.referenceOfInstance = &manualReference;
  manualReference.EditRare().plmType = "Manual";
  scene.AddPLMType("Document", std::nullopt);
  scene.AddPLMType("Manual", "Document");

  QOBBaseUnknown_var node = bike.Unknown();
  QOBListPtrQOBBaseUnknown items;
  QOBListPtrQOBBaseUnknown items3D;
  const HRESULT result = QOBPLMShadeBrowser::GetRecursiveItemsToShade(node, items, items3D);
  std::printf("result %s, %d items:", result == S_OK ? "S_OK" : "a failure", items.Size());
  // Positions run from 1. Each entry carries one reference for the caller.
  for (int position = 1; position <= items.Size(); ++position) {
    QOBBaseUnknown* item = items[position];
    std::printf(" %s", scene.NameOf(item).c_str());
    item->Release();
  }
  std::printf("\n");
  for (int position = 1; position <= items3D.Size(); ++position) {
    QOBBaseUnknown* item = items3D[position];
    item->Release();
  }
  return result == S_OK ? 0 : 1;
}
