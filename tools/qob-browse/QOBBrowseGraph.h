// `--graph FILE`: a picture of the scene with what a command was given and
// what it found, drawn by Graphviz. A build without Graphviz's libraries
// (the Windows cross build) cannot draw, and says so.
#pragma once

#include <string>

#include "QOBBrowseSession.h"

/// Whether this build can draw pictures (it has Graphviz's libraries).
bool QOBBrowseCanDraw() noexcept;
/// The one line that says a build cannot draw.
std::string QOBBrowseCannotDraw();

/// The one line that refuses `--graph iPath` before the command runs: this
/// build cannot draw; the last part of the path has no extension .svg, .png
/// or .dot (in any case; ".svg" and "dir/.svg" have none, ".a.svg" has one);
/// or, with `iStandardStreams` (the command writes to the process's standard
/// output and error), the path names the file, links followed, that one of
/// them is open on. Empty when the picture can be drawn there.
std::string QOBBrowseRefuseGraph(const std::string& iPath, bool iStandardStreams);

/// Draws the scene of `ioSession` after its command ran into `iPath`, in the
/// format its extension names: each object a node with its name and
/// interfaces, each relation an edge named after it, the command's inputs
/// marked and its outputs highlighted with their list and position (see
/// QOBBrowseChoosePicture for what a large scene shows). Reads the session's
/// output document. Returns an empty string, or the one line that says why
/// the picture could not be made or written.
std::string QOBBrowseWriteGraph(QOBBrowseSession& ioSession, const std::string& iPath);
