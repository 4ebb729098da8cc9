#include "QOBStepScene.h"

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "QOBSafeText.h"

namespace QOBStep {
namespace {
using enum QOBMemInterface;

constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();

std::uint64_t Sum(std::uint64_t iA, std::uint64_t iB) noexcept { return iA > kMost - iB ? kMost : iA + iB; }

/// `1,099,511,627,776`.
std::string Thousands(std::uint64_t iValue) {
  const std::string digits = std::to_string(iValue);
  std::string text;
  for (std::size_t at = 0; at < digits.size(); ++at) {
    if (at > 0 && (digits.size() - at) % 3 == 0) text.push_back(',');
    text.push_back(digits[at]);
  }
  return text;
}

std::string CountText(std::uint64_t iCount) {
  return iCount == kMost ? "more than " + Thousands(kMost - 1) : Thousands(iCount);
}

/// A product's name in the names of its usages: its own, else its
/// entity's, as its reference has.
std::string NameOf(const Product& iProduct) {
  return iProduct.name.empty() ? "#" + std::to_string(iProduct.entity) : iProduct.name;
}

/// A product's name for messages.
std::string Named(const Product& iProduct) {
  return QOBSafeText(NameOf(iProduct), 60);
}

/// "A uses B, which uses C, which uses A" for the products of a cycle, the
/// first one last again; a long cycle by its first and last products.
std::string CycleText(const Structure& iStructure, const std::vector<std::size_t>& iCycle) {
  std::string text = Named(iStructure.products[iCycle.front()]);
  const std::size_t size = iCycle.size();
  for (std::size_t i = 1; i <= size; ++i) {
    if (size > 6 && i == 3) {
      text += ", which uses ... (" + std::to_string(size - 5) + " more)";
      i = size - 3;
      continue;
    }
    text += (i == 1 ? " uses " : ", which uses ") + Named(iStructure.products[iCycle[i % size]]);
  }
  return text;
}

/// Refuses usages that form a cycle, naming it, at the usage that closes it.
/// A walk without recursion: a structure may be many levels deep.
void RefuseCycles(const Structure& iStructure, const Text& iText) {
  enum : unsigned char { kUnseen, kOnPath, kDone };
  std::vector<unsigned char> state(iStructure.products.size(), kUnseen);
  struct Frame {
    std::size_t product;
    std::size_t next;
  };
  std::vector<Frame> path;
  for (std::size_t start = 0; start < iStructure.products.size(); ++start) {
    if (state[start] != kUnseen) continue;
    state[start] = kOnPath;
    path.push_back({start, 0});
    while (!path.empty()) {
      Frame& frame = path.back();
      const Product& product = iStructure.products[frame.product];
      if (frame.next == product.usages.size()) {
        state[frame.product] = kDone;
        path.pop_back();
        continue;
      }
      const Usage& usage = iStructure.usages[product.usages[frame.next++]];
      if (state[usage.related] == kOnPath) {
        std::vector<std::size_t> cycle;
        std::size_t at = path.size();
        while (path[--at].product != usage.related) {
        }
        for (; at < path.size(); ++at) cycle.push_back(path[at].product);
        throw QOBSceneError(iText.About(usage.entity, CycleText(iStructure, cycle)));
      }
      if (state[usage.related] == kUnseen) {
        state[usage.related] = kOnPath;
        path.push_back({usage.related, 0});
      }
    }
  }
}

/// For each product, the occurrences that each of its occurrences makes
/// (itself and every path below it), and the representation occurrences
/// among them; saturated at the largest count. The usages form no cycle.
struct Counts {
  std::vector<std::uint64_t> occurrences;
  std::vector<std::uint64_t> repOccurrences;
};

Counts CountOccurrences(const Structure& iStructure) {
  const std::size_t size = iStructure.products.size();
  Counts counts{std::vector<std::uint64_t>(size, 0), std::vector<std::uint64_t>(size, 0)};
  std::vector<bool> done(size, false);
  std::vector<std::pair<std::size_t, std::size_t>> path;
  for (std::size_t start = 0; start < size; ++start) {
    if (done[start]) continue;
    path.push_back({start, 0});
    while (!path.empty()) {
      auto& [product, next] = path.back();
      const Product& p = iStructure.products[product];
      if (next < p.usages.size()) {
        const std::size_t related = iStructure.usages[p.usages[next++]].related;
        if (!done[related]) path.push_back({related, 0});
        continue;
      }
      std::uint64_t occurrences = 1, repOccurrences = p.shapeEntity ? 1 : 0;
      for (std::size_t usage : p.usages) {
        const std::size_t related = iStructure.usages[usage].related;
        occurrences = Sum(occurrences, counts.occurrences[related]);
        repOccurrences = Sum(repOccurrences, counts.repOccurrences[related]);
      }
      counts.occurrences[product] = occurrences;
      counts.repOccurrences[product] = repOccurrences;
      done[product] = true;
      path.pop_back();
    }
  }
  return counts;
}

/// Makes the objects of a structure in a scene, each under a unique name.
class SceneBuilder {
 public:
  SceneBuilder(const Structure& iStructure, const Text& iText, QOBSceneFile& ioFile)
      : _structure(iStructure), _text(iText), _file(ioFile), _scene(*ioFile.scene) {}

  void Build(std::string_view iSetName) {
    QOBMemObject& set = Add(std::string(iSetName), 0, {ComponentsSet, NavigateObject});
    set.EditRare().children = std::vector<QOBMemObject*>{};
    _references.resize(_structure.products.size());
    _instances.resize(_structure.usages.size());
    _documents.resize(_structure.documents.size());
    // The occurrences first: their names are the paths that a user of the
    // scene gives most.
    for (std::size_t product = 0; product < _structure.products.size(); ++product)
      if (!_structure.products[product].used) {
        QOBMemObject& top = AddOccurrences(product);
        set.EditRare().components.push_back(&top);
        set.EditRare().children->push_back(&top);
      }
    AddReferences();
    AddInstances();
    AddDocuments();
    LinkOccurrences();
    _scene.frame.navigatorWindow = true;
    _scene.frame.navigatorRoot = &set;
    // The two document types too, so that a printed scene lists every type
    // the file's objects have.
    for (const char* type : {"Product", "Part", "Document", "PLMDMTDocument"}) _file.AddPLMType(type, std::nullopt);
  }

 private:
  /// An occurrence and what it stands for.
  struct Occurrence {
    QOBMemObject* object;
    std::size_t product;
    /// The usage it is an occurrence of; none at the top.
    std::optional<std::size_t> usage;
    QOBMemObject* repOccurrence;
  };

  /// A name no object has yet: `iName`, else with the entity's number,
  /// else with a count as well. A name empty, or one that starts with `:`
  /// (which the command line keeps for itself), starts with the entity.
  std::string Unique(std::string iName, std::uint64_t iEntity) {
    const std::string entity = "#" + std::to_string(iEntity);
    if (iName.empty()) iName = entity;
    if (iName.front() == ':') iName.insert(0, entity);
    if (!_scene.Find(iName)) return iName;
    std::string named = iName + entity;
    for (unsigned count = 2; _scene.Find(named); ++count) named = iName + entity + "." + std::to_string(count);
    return named;
  }

  QOBMemObject& Add(std::string iName, std::uint64_t iEntity, QOBMemInterfaces iInterfaces) {
    return _scene.Add(Unique(std::move(iName), iEntity), iInterfaces);
  }

  /// Notes the entity an object was made from.
  void From(const QOBMemObject& iObject, std::uint64_t iEntity) {
    _file.SetSource(iObject, "#" + std::to_string(iEntity) + " " + TypeOf(_text, iEntity));
  }

  /// The name of a usage in paths: its own, else its used product's (its
  /// entity, for a product without a name) with a count of the usages of
  /// that product.
  const std::string& UsageName(std::size_t iUsage) {
    if (_usageNames.empty()) {
      _usageNames.resize(_structure.usages.size());
      std::vector<unsigned> uses(_structure.products.size(), 0);
      for (std::size_t u = 0; u < _structure.usages.size(); ++u) {
        const Usage& usage = _structure.usages[u];
        const unsigned count = ++uses[usage.related];
        _usageNames[u] =
            !usage.name.empty() ? usage.name : NameOf(_structure.products[usage.related]) + "." + std::to_string(count);
      }
    }
    return _usageNames[iUsage];
  }

  /// Makes the occurrence of top product `iTop` and every occurrence below
  /// it, depth first in the order of the usages: each child occurrence is
  /// named by the path of its usages. Without recursion: a structure may be
  /// many levels deep.
  QOBMemObject& AddOccurrences(std::size_t iTop) {
    const Product& topProduct = _structure.products[iTop];
    QOBMemObject& top = NewOccurrence(topProduct.name, topProduct.entity, iTop, std::nullopt);
    struct Frame {
      std::size_t occurrence;
      std::size_t next;
    };
    std::vector<Frame> path{{_occurrences.size() - 1, 0}};
    while (!path.empty()) {
      Frame& frame = path.back();
      const Occurrence parent = _occurrences[frame.occurrence];
      const Product& product = _structure.products[parent.product];
      if (frame.next == product.usages.size()) {
        path.pop_back();
        continue;
      }
      const std::size_t usage = product.usages[frame.next++];
      const Usage& u = _structure.usages[usage];
      QOBMemObject& child = NewOccurrence(std::string(parent.object->Name()) + "/" + UsageName(usage), u.entity, u.related, usage);
      parent.object->childOccurrences.push_back(&child);
      parent.object->EditRare().children->push_back(&child);
      path.push_back({_occurrences.size() - 1, 0});
    }
    return top;
  }

  QOBMemObject& NewOccurrence(std::string iName, std::uint64_t iEntity, std::size_t iProduct,
                              std::optional<std::size_t> iUsage) {
    QOBMemObject& occurrence = Add(std::move(iName), iEntity, {NavOccurrence, Component, NavigateObject});
    occurrence.EditRare().children = std::vector<QOBMemObject*>{};
    From(occurrence, iEntity);
    QOBMemObject* repOccurrence = nullptr;
    if (const std::uint64_t shape = _structure.products[iProduct].shapeEntity) {
      repOccurrence = &Add(std::string(occurrence.Name()) + ".shape", shape, {NavRepOccurrence});
      From(*repOccurrence, shape);
      occurrence.repOccurrences = {repOccurrence};
    }
    _occurrences.push_back({&occurrence, iProduct, iUsage, repOccurrence});
    return occurrence;
  }

  void AddReferences() {
    for (std::size_t p = 0; p < _structure.products.size(); ++p) {
      const Product& product = _structure.products[p];
      QOBMemObject& reference = Add(product.name, product.entity, {NavReference, Component});
      reference.EditRare().plmType = product.usages.empty() ? "Part" : "Product";
      From(reference, product.entity);
      _references[p].reference = &reference;
      if (!product.shapeEntity) continue;
      QOBMemObject& repReference = Add(std::string(reference.Name()) + ".shape", product.shapeEntity, {NavRepReference});
      QOBMemObject& repInstance =
          Add(std::string(reference.Name()) + ".shape.instance", product.shapeEntity, {NavRepInstance, NavEntity, Component});
      From(repReference, product.shapeEntity);
      From(repInstance, product.shapeEntity);
      repInstance.repReferenceOfRepInstance = &repReference;
      reference.childEntities = {&repInstance};
      _references[p].repInstance = &repInstance;
    }
  }

  void AddInstances() {
    for (std::size_t u = 0; u < _structure.usages.size(); ++u) {
      const Usage& usage = _structure.usages[u];
      QOBMemObject& instance = Add(UsageName(u), usage.entity, {NavInstance, Component});
      instance.referenceOfInstance = _references[usage.related].reference;
      From(instance, usage.entity);
      _instances[u] = &instance;
    }
  }

  void AddDocuments() {
    for (std::size_t d = 0; d < _structure.documents.size(); ++d) {
      const Document& document = _structure.documents[d];
      const std::string owner(_references[document.owners.front()].reference->Name());
      QOBMemObject& object = Add(owner + ".document", document.entity, {NavReference, Component});
      object.EditRare().plmType = "Document";
      From(object, document.entity);
      _documents[d] = &object;
    }
  }

  /// Each occurrence's reference, instance and representation occurrence,
  /// and its documents after its child occurrences among its children.
  void LinkOccurrences() {
    for (const Occurrence& occurrence : _occurrences) {
      QOBMemObject& object = *occurrence.object;
      object.referenceOfOccurrence = _references[occurrence.product].reference;
      if (occurrence.usage) object.instanceOfOccurrence = _instances[*occurrence.usage];
      if (occurrence.repOccurrence)
        occurrence.repOccurrence->repInstanceOfRepOccurrence = _references[occurrence.product].repInstance;
      for (std::size_t document : _structure.products[occurrence.product].documents)
        object.EditRare().children->push_back(_documents[document]);
    }
  }

  struct ReferenceObjects {
    QOBMemObject* reference = nullptr;
    QOBMemObject* repInstance = nullptr;
  };

  const Structure& _structure;
  const Text& _text;
  QOBSceneFile& _file;
  QOBMemScene& _scene;
  std::vector<Occurrence> _occurrences;
  std::vector<ReferenceObjects> _references;
  std::vector<QOBMemObject*> _instances;
  std::vector<QOBMemObject*> _documents;
  std::vector<std::string> _usageNames;
};

}  // namespace

QOBSceneFile BuildScene(const Structure& iStructure, const Text& iText, std::string_view iSetName,
                        std::uint64_t iMaxObjects) {
  RefuseCycles(iStructure, iText);
  const Counts counts = CountOccurrences(iStructure);
  std::uint64_t occurrences = 0, repOccurrences = 0, shapes = 0;
  for (std::size_t p = 0; p < iStructure.products.size(); ++p) {
    const Product& product = iStructure.products[p];
    if (product.shapeEntity) ++shapes;
    if (product.used) continue;
    occurrences = Sum(occurrences, counts.occurrences[p]);
    repOccurrences = Sum(repOccurrences, counts.repOccurrences[p]);
  }
  const std::string most = Thousands(iMaxObjects) + " (--max-objects N)";
  if (occurrences > iMaxObjects)
    throw QOBSceneError(iText.About("the structure has " + CountText(occurrences) + " occurrences; the most is " + most));
  const std::uint64_t objects =
      Sum(Sum(Sum(occurrences, repOccurrences), iStructure.products.size() + iStructure.usages.size()),
          2 * shapes + iStructure.documents.size() + 1);
  if (objects > iMaxObjects)
    throw QOBSceneError(iText.About("the structure makes " + CountText(objects) +
                                    " objects, occurrences included; the most is " + most));

  QOBSceneFile file;
  file.scene = std::make_unique<QOBMemScene>();
  SceneBuilder(iStructure, iText, file).Build(iSetName);
  file.typeWarnings = iStructure.warnings;
  return file;
}

}  // namespace QOBStep
