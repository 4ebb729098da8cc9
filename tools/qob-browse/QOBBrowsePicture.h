// What the picture of a scene (--graph FILE) shows: which objects, which
// relations between them, and how the command's inputs and outputs are
// marked. Drawing it is QOBBrowseGraph's work.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "QOBBrowseSession.h"

/// How many objects a picture shows at most, so that laying it out takes a
/// bounded time.
inline constexpr std::size_t QOBBrowsePictureMaxObjects = 300;
/// How many edges a picture shows at most: the layout's time grows steeply
/// with them (300 objects with 1,200 random edges take minutes; with 450, a
/// second or two once the layout's iterations are limited).
inline constexpr std::size_t QOBBrowsePictureMaxEdges = 450;

/// What a picture says of one object besides its name and interfaces.
struct QOBBrowseMarks {
  /// The arguments that named it: "NODE", "--preset #2".
  std::vector<std::string> inputs;
  /// Where the command's outputs hold it: "items #3", "roots #1, #4",
  /// "getReference.reference".
  std::vector<std::string> outputs;
  /// Whether shade's `items`, and its `items3d`, hold it: each has a fill
  /// of its own.
  bool inItems = false;
  bool inItems3d = false;
};

/// The attributes that decide how the library treats an object, besides
/// its interfaces and relations, each as `key: value` with the key of the
/// scene file (safe text, names cut as everywhere): plmType, alias,
/// supports (the first few), onceInstanciable, baseObject when false, and
/// the result codes that are not S_OK. In the order of the scene format.
std::vector<std::string> QOBBrowseAttributes(const QOBMemObject& iObject);

/// A part of the client that the root listings start from, drawn as a node
/// of its own: the navigator window, the frame layout, its window, the
/// helper.
struct QOBBrowseFramePart {
  std::string name;
  /// Why the command did not use it; empty when it did.
  std::string unused;
};

/// An edge from a frame part to another part or to an object drawn.
struct QOBBrowseFrameEdge {
  /// A position in QOBBrowsePicture::frame.
  std::size_t from;
  /// Whether `to` is a frame part, or an object (QOBBrowseEdge::kNull for
  /// null).
  bool toPart;
  std::size_t to;
  std::string label;
  /// How many entries name the same object.
  std::size_t count;
};

/// The entries of one relation from one object to one other (or to null),
/// drawn as one edge.
struct QOBBrowseEdge {
  /// Stands for a null entry in `to`.
  static constexpr std::size_t kNull = std::numeric_limits<std::size_t>::max();
  /// Positions in QOBBrowsePicture::objects.
  std::size_t from, to;
  /// The relation (QOBBrowseRelationName).
  std::size_t relation;
  /// How many entries of the relation name that object.
  std::size_t count;
};

/// What a picture shows of a scene after a command ran.
struct QOBBrowsePicture {
  /// The objects drawn, in scene order.
  std::vector<const QOBMemObject*> objects;
  /// Their marks, by position in `objects`.
  std::vector<QOBBrowseMarks> marks;
  std::vector<QOBBrowseEdge> edges;
  /// How many objects the scene has.
  std::size_t sceneObjects = 0;
  /// Edges between objects drawn that are beyond QOBBrowsePictureMaxEdges.
  std::size_t edgesLeftOut = 0;
  /// Whether any edge goes to null.
  bool drawsNull = false;
  /// The frame and the helper, for the root listings (`roots`,
  /// `copy-roots`); empty for the other commands.
  std::vector<QOBBrowseFramePart> frame;
  std::vector<QOBBrowseFrameEdge> frameEdges;
  /// Which road the root listing takes, as the title says it; empty for
  /// the other commands.
  std::string road;
  /// Whether a large scene was drawn around the command's inputs and
  /// outputs (else, having none, from its first objects in scene order).
  bool aroundMarks = false;
};

/// Chooses what to draw of the session's scene after its command ran: every
/// object of a scene of at most QOBBrowsePictureMaxObjects; of a larger one,
/// the command's inputs and outputs, then the objects next to them along a
/// relation (either way), up to that many (without inputs or outputs, the
/// first objects in scene order). Each object is marked with the arguments
/// that named it and with the lists and positions of the output document
/// that hold it. For the root listings, the frame and the helper are drawn
/// too, with the objects they name taken right after the marked ones.
/// Linear in the scene and its output.
QOBBrowsePicture QOBBrowseChoosePicture(QOBBrowseSession& ioSession);
