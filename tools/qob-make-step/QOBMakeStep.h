// Assemblies written as STEP files by Open CASCADE's own XCAF writer: parts
// with B-rep geometry made by its modelling, assemblies of placed uses of
// parts and assemblies, names on both. The project's STEP samples and the
// assemblies of the STEP read benchmark are made with it.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

/// A solid of a part, in the part's frame: a box with a corner at its
/// origin, or a cylinder, cone or regular prism standing on its origin, its
/// axis along its z axis.
struct QOBStepSolid {
  enum class Kind { Box, Cylinder, Cone, Prism };
  Kind kind = Kind::Box;
  /// Box: its lengths along x, y and z. Cylinder: radius and height. Cone:
  /// the radius at its foot, at its top, and its height. Prism: the radius of
  /// its polygon's circumcircle and its height. In millimetres.
  std::vector<double> size;
  /// The sides of a prism's polygon (3 to 64).
  int sides = 6;
  /// Where its origin lies, and the direction of its z axis.
  std::array<double, 3> at{0, 0, 0};
  std::array<double, 3> axis{0, 0, 1};
};

/// A part: a body, the edges of the body rounded or bevelled, then the
/// solids added to it fused with it and those cut out of it taken away.
struct QOBStepPart {
  /// Its product's name (and id).
  std::string name;
  QOBStepSolid body;
  /// The radius of a round on every edge of the body, or the distance of a
  /// bevel on every edge of the body; 0 for none.
  double fillet = 0;
  double chamfer = 0;
  std::vector<QOBStepSolid> added;
  std::vector<QOBStepSolid> cut;
};

/// A use of a part or assembly in an assembly, placed: turned by `angle`
/// degrees about `axis` through the assembly's origin, then moved by `at`.
struct QOBStepUse {
  /// The name of the part or assembly used.
  std::string product;
  /// The usage's name; empty for `<product>.<n>`, n counting the uses of
  /// that product in the assembly from 1.
  std::string name;
  std::array<double, 3> at{0, 0, 0};
  std::array<double, 3> axis{0, 0, 1};
  double angle = 0;
};

/// An assembly and its uses, in order.
struct QOBStepAssembly {
  std::string name;
  std::vector<QOBStepUse> uses;
};

/// What a STEP file made by QOBMakeStep holds. Parts and assemblies share
/// one space of names. The products that no assembly uses are the file's
/// top products: the assemblies among them in the order given, then the
/// parts.
struct QOBStepDescription {
  std::vector<QOBStepPart> parts;
  std::vector<QOBStepAssembly> assemblies;
};

/// A description that cannot be made. what() is the one line to print:
/// `vise.json: assemblies[1] ("jaw").uses[2].product: no part or assembly
/// named "scrw"`.
class QOBStepMakeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The deepest nesting of assemblies that QOBMakeStep writes: the writer
/// descends the levels recursively.
inline constexpr std::size_t QOBStepMaxLevels = 100;

/// Reads a description from its JSON text (docs in examples/step/README.md):
///
///     {"parts": [{"name": "pin", "cylinder": [3, 20], "chamfer": 0.5}],
///      "assemblies": [{"name": "hinge", "uses": [{"use": "pin", "at": [0, 0, 5]}]}]}
///
/// Refuses (QOBStepMakeError, naming `iSource` and the place) text that is
/// no JSON, a key that the format does not have or that is given twice, and
/// a value of the wrong kind. What the values mean is checked by
/// QOBMakeStep.
QOBStepDescription QOBReadStepDescription(std::string_view iText, std::string_view iSource);

/// Makes the parts' solids and writes the description as a STEP file
/// (AP214) with Open CASCADE's XCAF writer, names included: the file's
/// bytes, the same on every run, with `iFileName` and a fixed time stamp in
/// the header's FILE_NAME. Refuses (QOBStepMakeError, naming `iSource` and
/// the place) a name that is empty, given twice or holds a control
/// character, a use of an unknown product, assemblies that use each other
/// in a cycle or nest deeper than QOBStepMaxLevels, an assembly that uses
/// nothing, a size that is not positive, a placement that is not finite,
/// and a part whose solid Open CASCADE cannot make.
std::string QOBMakeStep(const QOBStepDescription& iDescription, std::string_view iFileName,
                        std::string_view iSource = "<description>");

/// The time stamp that QOBMakeStep writes into every file's header.
inline constexpr std::string_view QOBStepMadeTimeStamp = "2000-01-01T00:00:00";
