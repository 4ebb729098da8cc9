// The check of a scene built in code: the rules the loader applies to a
// scene file, applied to the platform objects themselves, with the loader's
// messages and places.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "QOBMemScene.h"
#include "QOBSceneFile.h"

/// Something in a scene that the loader would refuse in a scene file.
struct QOBSceneFault {
  /// Where it is, as the loader's messages name places
  /// (`objects.O1.childOccurrences[1]`).
  std::string place;
  /// What is wrong, in one line of safe text, as the loader says it.
  std::string fault;

  friend bool operator==(const QOBSceneFault&, const QOBSceneFault&) = default;
};

/// Every fault of the objects and the frame of `iScene`, in the order the
/// loader checks a scene file: strings holding U+0000, then the objects'
/// names, then each object's keys in byte order (a relation, a result code
/// or an answer set on an object without the interface it needs; a target
/// without the interface its relation hands it out as, or that is no object
/// of the scene; an invalid type or knowledge type name), then the frame's
/// objects. A field at its default is not looked at, as a key not given. A
/// relation's targets that are no objects of the scene are told without
/// being read, so that a dangling one does no harm; a scene whose objects
/// were freed while it lives is checked as far as it can be.
///
/// Linear in the size of the scene. Nothing of the scene changes, and no
/// platform call is made or counted.
QOBSCENE_EXPORT std::vector<QOBSceneFault> QOBCheckScene(const QOBMemScene& iScene);

/// QOBCheckScene of the scene, then the faults of what the file notes
/// besides: the PLM types and knowledge types (names, a cycle in the
/// hierarchy) and the helper's answers (objects of the scene), in that
/// order. Only the types noted through QOBSceneFile::AddPLMType and
/// SetKnowledgeTypes are seen: the platform keeps no list of them.
QOBSCENE_EXPORT std::vector<QOBSceneFault> QOBCheckScene(const QOBSceneFile& iFile);

/// The line the loader gives for `iFault` in a scene named `iSource`:
/// `SOURCE: PLACE: FAULT`, the source as safe text.
QOBSCENE_EXPORT std::string QOBSceneFaultLine(const QOBSceneFault& iFault, std::string_view iSource = "<scene>");

/// Raises QOBSceneError with the line of the first fault of `iFile`
/// (QOBCheckScene), as the loader raises it for the same scene as text;
/// does nothing for a sound scene.
QOBSCENE_EXPORT void QOBRequireSoundScene(const QOBSceneFile& iFile, std::string_view iSource = "<scene>");
