// The check of a scene built in code. It walks the platform objects in the
// order the loader checks a scene file and says each fault with the rules'
// own words (QOBSceneRules.h), which the loader says them with too.
#include "QOBSceneCheck.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_set>

#include "QOBSafeText.h"
#include "QOBSceneFields.h"
#include "QOBSceneRelations.h"
#include "QOBSceneRules.h"

namespace {
using QOBSceneRules::ObjectPlace;
using QOBSceneRules::Place;

/// What is said of a pointer that is none of the scene's live objects.
constexpr std::string_view kNoObject = "is no object of this scene (one of another scene, or one freed)";

/// One key of an object that a rule looks at: a relation, a result code or
/// an answer, by its number in its table.
struct ObjectKey {
  enum class Kind { Relation, Code, Answer };
  std::string_view key;
  Kind kind;
  std::size_t number;
};

constexpr std::size_t kObjectKeyCount =
    QOBSceneRelationCount + std::size(QOBSceneFields::kCodeFields) + std::size(QOBSceneFields::kAnswerFields);

/// The keys of an object in byte order, as the loader checks them.
const std::array<ObjectKey, kObjectKeyCount>& ObjectKeys() {
  static const std::array<ObjectKey, kObjectKeyCount> keys = [] {
    std::array<ObjectKey, kObjectKeyCount> all{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < QOBSceneRelationCount; ++i)
      all[at++] = {QOBSceneRelations()[i].key, ObjectKey::Kind::Relation, i};
    for (std::size_t i = 0; i < std::size(QOBSceneFields::kCodeFields); ++i)
      all[at++] = {QOBSceneFields::kCodeFields[i].key, ObjectKey::Kind::Code, i};
    for (std::size_t i = 0; i < std::size(QOBSceneFields::kAnswerFields); ++i)
      all[at++] = {QOBSceneFields::kAnswerFields[i].key, ObjectKey::Kind::Answer, i};
    std::sort(all.begin(), all.end(), [](const ObjectKey& a, const ObjectKey& b) { return a.key < b.key; });
    return all;
  }();
  return keys;
}

/// The faults found so far, and the scene's live objects, to tell a
/// pointer that is none of them without reading it.
class Checker {
 public:
  explicit Checker(const QOBMemScene& iScene) : _scene(iScene) {
    _live.reserve(iScene.Objects().size());
    for (const QOBMemObject* object : iScene.Objects()) {
      if (!object) continue;
      _live.insert(object);
      _objects.push_back(object);
    }
  }

  void CheckObjects() {
    for (const QOBMemObject* object : _objects) _CheckStrings(*object);
    for (const QOBMemObject* object : _objects)
      if (const std::optional<std::string> fault = QOBSceneRules::NameFault(object->Name()))
        _Add(ObjectPlace(object->Name()), *fault);
    for (const QOBMemObject* object : _objects)
      for (const ObjectKey& key : ObjectKeys()) _CheckKey(*object, key);
  }

  void CheckFrame() {
    const QOBMemFrame& frame = _scene.frame;
    _CheckHeld(frame.navigatorRoot, Place().Key("navigatorWindow").Key("root"));
    _CheckHeld(frame.content, Place().Key("layout").Key("window").Key("content"));
  }

  void CheckTypes(const QOBSceneFile& iFile) {
    const Place types = Place().Key("plmTypes");
    std::vector<std::string> order;
    for (const auto& [type, parent] : iFile.plmTypes) {
      const Place place = types.Key(type);
      _CheckName(type, place);
      if (parent) _CheckName(*parent, place);
      order.push_back(type);
    }
    const auto parentOf = [&](const std::string& iType) -> const std::string* {
      const auto where = iFile.plmTypes.find(iType);
      return where == iFile.plmTypes.end() || !where->second ? nullptr : &*where->second;
    };
    if (const std::optional<QOBSceneRules::Cycle> cycle = QOBSceneRules::FindCycle(order, parentOf))
      _Add(types.Key(cycle->type), cycle->fault);
    if (!iFile.knowledgeTypes) return;
    const Place knowledge = Place().Key("knowledgeTypes");
    for (std::size_t i = 0; i < iFile.knowledgeTypes->size(); ++i)
      _CheckName((*iFile.knowledgeTypes)[i], knowledge.Index(i));
  }

  void CheckHelper(const QOBSceneHelperAnswers& iHelper) {
    const Place roots = Place().Key("helper").Key("roots");
    // By the content object's name, as a scene file's sections are read.
    std::vector<const QOBMemObject*> contents;
    for (const auto& [content, candidates] : iHelper.roots) {
      if (_live.contains(content))
        contents.push_back(content);
      else
        _Add(roots, "a content object " + std::string(kNoObject));
    }
    std::sort(contents.begin(), contents.end(),
              [](const QOBMemObject* a, const QOBMemObject* b) { return a->Name() < b->Name(); });
    for (const QOBMemObject* content : contents) {
      const Place entry = roots.Key(content->Name());
      const std::vector<QOBMemObject*>& candidates = iHelper.roots.at(content);
      for (std::size_t i = 0; i < candidates.size(); ++i) _CheckHeld(candidates[i], entry.Index(i));
    }
    const Place types = Place().Key("helper").Key("types");
    for (const auto& [type, components] : iHelper.types) {
      const Place entry = types.Key(type);
      _CheckName(type, entry);
      for (std::size_t i = 0; i < components.size(); ++i) {
        if (!components[i])
          _Add(entry.Index(i), "must be an object, not null");
        else
          _CheckHeld(components[i], entry.Index(i));
      }
    }
  }

  std::vector<QOBSceneFault> Faults() && { return std::move(_faults); }

 private:
  void _Add(const Place& iPlace, std::string iFault) { _faults.push_back({iPlace.Text(), std::move(iFault)}); }

  /// A type or knowledge type name: one that holds U+0000 or is no name.
  void _CheckName(std::string_view iName, const Place& iPlace) {
    if (QOBSceneRules::HoldsNul(iName)) return _Add(iPlace, std::string(QOBSceneRules::kNulFault));
    if (const std::optional<std::string> fault = QOBSceneRules::NameFault(iName)) _Add(iPlace, *fault);
  }

  /// A pointer that must be null or one of the scene's objects.
  void _CheckHeld(const QOBMemObject* iObject, const Place& iPlace) {
    if (iObject && !_live.contains(iObject)) _Add(iPlace, std::string(kNoObject));
  }

  /// The strings of an object that the loader refuses as it reads them:
  /// those holding U+0000.
  void _CheckStrings(const QOBMemObject& iObject) {
    const Place place = ObjectPlace(iObject.Name());
    const auto check = [&](std::string_view iText, const Place& iAt) {
      if (QOBSceneRules::HoldsNul(iText)) _Add(iAt, std::string(QOBSceneRules::kNulFault));
    };
    check(iObject.Name(), place);
    const QOBMemRareFields& rare = iObject.Rare();
    check(rare.alias, place.Key("alias"));
    check(rare.plmType, place.Key("plmType"));
    const Place supports = place.Key("supports");
    std::size_t i = 0;
    for (const std::string& name : rare.supports) check(name, supports.Index(i++));
  }

  void _CheckKey(const QOBMemObject& iObject, const ObjectKey& iKey) {
    switch (iKey.kind) {
      case ObjectKey::Kind::Relation:
        return _CheckRelation(iObject, iKey.number);
      case ObjectKey::Kind::Code: {
        const QOBSceneFields::CodeField& code = QOBSceneFields::kCodeFields[iKey.number];
        if (code.member.Of(iObject) != S_OK) _CheckNeeds(iObject, code.key, code.needs);
        return;
      }
      case ObjectKey::Kind::Answer:
        return _CheckAnswer(iObject, QOBSceneFields::kAnswerFields[iKey.number]);
    }
  }

  /// Whether `iObject` answers to `iInterface`, which its key `iKey` needs;
  /// notes the fault if not.
  bool _CheckNeeds(const QOBMemObject& iObject, std::string_view iKey, QOBMemInterface iInterface) {
    if (iObject.AnswersTo(iInterface)) return true;
    _Add(ObjectPlace(iObject.Name()).Key(iKey), QOBSceneRules::NeedsFault(iObject.Name(), iInterface));
    return false;
  }

  void _CheckRelation(const QOBMemObject& iObject, std::size_t iRelation) {
    if (!QOBSceneRelationIsSet(iObject, iRelation)) return;
    const QOBSceneRelation& relation = QOBSceneRelations()[iRelation];
    if (!_CheckNeeds(iObject, relation.key, relation.needs)) return;
    const Place field = ObjectPlace(iObject.Name()).Key(relation.key);
    const bool single = QOBSceneRelationIsSingle(iRelation);
    const std::span<QOBMemObject* const> targets = QOBSceneRelationTargets(iObject, iRelation);
    for (std::size_t i = 0; i < targets.size(); ++i) {
      const QOBMemObject* target = targets[i];
      if (!target) continue;
      const Place place = single ? field : field.Index(i);
      if (!_live.contains(target))
        _Add(place, std::string(kNoObject));
      else if (relation.target && !target->AnswersTo(*relation.target))
        _Add(place, QOBSceneRules::TargetFault(target->Name(), *relation.target));
    }
  }

  void _CheckAnswer(const QOBMemObject& iObject, const QOBSceneFields::AnswerField& iAnswer) {
    const QOBMemRareFields& rare = iObject.Rare();
    const std::string_view key = iAnswer.key;
    const bool set = (key == "alias" && !rare.alias.empty()) || (key == "supports" && !rare.supports.empty()) ||
                     (key == "plmType" && !rare.plmType.empty()) ||
                     (key == "onceInstanciable" && iObject.onceInstanciable);
    if (!set || !iAnswer.needs || !_CheckNeeds(iObject, key, *iAnswer.needs)) return;
    const Place place = ObjectPlace(iObject.Name()).Key(key);
    const auto name = [&](std::string_view iName, const Place& iAt) {
      if (QOBSceneRules::HoldsNul(iName)) return;  // Told already.
      if (const std::optional<std::string> fault = QOBSceneRules::NameFault(iName)) _Add(iAt, *fault);
    };
    if (key == "plmType") name(rare.plmType, place);
    if (key == "supports") {
      std::size_t i = 0;
      for (const std::string& type : rare.supports) name(type, place.Index(i++));
    }
  }

  const QOBMemScene& _scene;
  /// The scene's live objects, in order, and the same to look up.
  std::vector<const QOBMemObject*> _objects;
  std::unordered_set<const QOBMemObject*> _live;
  std::vector<QOBSceneFault> _faults;
};
}  // namespace

std::vector<QOBSceneFault> QOBCheckScene(const QOBMemScene& iScene) {
  Checker checker(iScene);
  checker.CheckObjects();
  checker.CheckFrame();
  return std::move(checker).Faults();
}

std::vector<QOBSceneFault> QOBCheckScene(const QOBSceneFile& iFile) {
  Checker checker(*iFile.scene);
  checker.CheckObjects();
  checker.CheckTypes(iFile);
  checker.CheckFrame();
  checker.CheckHelper(iFile.helper);
  return std::move(checker).Faults();
}

std::string QOBSceneFaultLine(const QOBSceneFault& iFault, std::string_view iSource) {
  return QOBSafeText(iSource) + ": " + iFault.place + ": " + iFault.fault;
}

void QOBRequireSoundScene(const QOBSceneFile& iFile, std::string_view iSource) {
  const std::vector<QOBSceneFault> faults = QOBCheckScene(iFile);
  if (!faults.empty()) throw QOBSceneError(QOBSceneFaultLine(faults.front(), iSource));
}
