// `--graph FILE`, drawn with Graphviz: cgraph builds the graph, gvc lays it
// out (with dot, or past a size with limits or with neato, so that any shape
// is laid out in seconds) and renders it into memory; the file is written
// here, so that a failure to write it is reported rather than ending the
// process.
#include "QOBBrowseGraph.h"

#include <gvc.h>
#include <pthread.h>
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "QOBBrowseOutOfMemory.h"
#include "QOBBrowsePicture.h"
#include "QOBSceneRelations.h"
#include "QOBSafeText.h"

namespace {
/// How the picture is laid out. dot ranks the objects along the edges and
/// draws an edge that crosses ranks through a point on each, so that its
/// work grows with those points, and steeply: a chain of 110 objects with
/// 41 edges from its first object to its lower half (3,600 such points)
/// took minutes. Past a size the layout is bounded, then another engine.
enum class LayoutKind {
  /// dot as it is.
  Ranked,
  /// dot with its iterations limited and the edges drawn straight.
  RankedLimited,
  /// neato, which places the objects without ranks, in bounded iterations.
  Unranked,
};

/// The largest ranked layout (in LayoutSize) that dot makes as it is, and
/// the largest it makes with its iterations limited; both within a second
/// or two on every shape tried (chains with fans, back and skipping edges,
/// complete graphs, grids, random graphs).
constexpr std::size_t kRankedSize = 1200;
constexpr std::size_t kRankedLimitedSize = 6000;

/// The colours of the marks: the inputs' border, the fill of outputs (and
/// of shade's `items`), the fill of shade's `items3d`.
constexpr const char* kInputColour = "#1f4e9e";
constexpr const char* kItemsFill = "#ffd966";
constexpr const char* kItems3dFill = "#9fc5e8";
/// The frame parts' fill, and the colour of what a command did not use.
constexpr const char* kFrameFill = "#eeeeee";
constexpr const char* kUnusedColour = "#888888";
/// The attributes' font: smaller than the name's, in grey.
constexpr const char* kSmallPoints = "8";
constexpr const char* kSmallColour = "#444444";

/// A relation with more entries than this from one object is drawn as a
/// bus: one edge from the object to a chain of joints, each joint holding a
/// row of the targets, so that a wide fan becomes a block of rows.
constexpr std::size_t kFanWidth = 8;
/// The title's points where the picture is small; it grows with the
/// picture's width (kTitleWidths titles' points fit across it), so that it
/// stays readable when the whole picture is shown on a screen.
constexpr double kTitlePoints = 14;
constexpr double kTitleWidths = 100;
/// A bitmap holds at most this many pixels, and this many a side (what the
/// renderer's surfaces take): a larger picture is shrunk to fit, its title
/// enlarged as much, so that a long chain keeps a readable title and names
/// as long as it fits.
constexpr double kBitmapPixels = 5000.0 * 5000.0;
constexpr double kBitmapSide = 32000;
/// The pixels of a point in a bitmap.
constexpr double kPixelsPerPoint = 96.0 / 72.0;

/// The formats, by the extension that chooses them.
constexpr std::pair<std::string_view, const char*> kFormats[] = {{".svg", "svg"}, {".png", "png"}, {".dot", "dot"}};

/// The Graphviz format that the extension of `iPath`'s file name names, in
/// any case. The extension is the path's own: the last part of the path,
/// from its last dot, where that dot is not the part's first character, so
/// that ".svg" and "dir/.svg" are names without an extension.
std::optional<const char*> FormatOf(const std::string& iPath) {
  const std::string extension = std::filesystem::path(iPath).extension().string();
  for (const auto& [known, format] : kFormats)
    if (std::equal(extension.begin(), extension.end(), known.begin(), known.end(),
                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
      return format;
  return std::nullopt;
}

/// The standard stream (output or error) open on the file that `iPath`
/// names, links followed; null when there is none, or no such file yet.
/// Compared by device and file number, so that any name of the file counts:
/// a link, /dev/stdout, a second hard link.
const char* StreamOpenOn(const std::string& iPath) {
#if defined(_WIN32)
  (void)iPath;
  return nullptr;
#else
  struct stat picture {};
  if (stat(iPath.c_str(), &picture) != 0) return nullptr;
  constexpr std::pair<int, const char*> kStreams[] = {{STDOUT_FILENO, "standard output"},
                                                      {STDERR_FILENO, "standard error"}};
  for (const auto& [descriptor, name] : kStreams) {
    struct stat stream {};
    if (fstat(descriptor, &stream) == 0 && stream.st_dev == picture.st_dev && stream.st_ino == picture.st_ino)
      return name;
  }
  return nullptr;
#endif
}

/// What Graphviz reports while it draws, instead of printing it on standard
/// error: the first error, which the one line of a failure quotes. Graphviz
/// hands a message over in pieces: its level ("Error", "Warning"), ": ",
/// then the text.
class GraphvizErrors {
 public:
  GraphvizErrors() {
    First().clear();
    Level() = 0;
    agseterr(AGWARN);
    agseterrf(Take);
  }
  ~GraphvizErrors() { agseterrf(nullptr); }
  GraphvizErrors(const GraphvizErrors&) = delete;
  GraphvizErrors& operator=(const GraphvizErrors&) = delete;

  /// The first error, or what to say when there was none.
  std::string Said(const char* iWhenNone) const {
    std::string said = First().empty() ? std::string(iWhenNone) : First();
    while (!said.empty() && std::isspace(static_cast<unsigned char>(said.back()))) said.pop_back();
    return said;
  }

 private:
  /// 0 before a message, 1 after the level "Error", 2 after another level.
  static int& Level() {
    static int level = 0;
    return level;
  }
  static std::string& First() {
    static std::string first;
    return first;
  }
  static int Take(char* iText) {
    const std::string_view text(iText);
    if (Level() == 0 && (text == "Error" || text == "Warning")) {
      Level() = text == "Error" ? 1 : 2;
    } else if (text != ": ") {
      if (Level() != 2 && First().empty()) First() = text;
      Level() = 0;
    }
    return 0;
  }
};

/// `iText` shown safely, as a Graphviz label takes it: a backslash starts an
/// escape there and `&` an entity.
std::string Label(std::string_view iText) {
  std::string label;
  for (char c : QOBSafeText(iText)) {
    if (c == '\\')
      label += "\\\\";
    else if (c == '&')
      label += "&amp;";
    else
      label += c;
  }
  return label;
}

/// `iText`, already safe, as the text of an HTML-like Graphviz label: XML's
/// five characters as entities, and a backslash doubled, since Graphviz
/// reads escapes (`\N`, the node's name) in those labels too.
std::string Html(std::string_view iText) {
  std::string html;
  for (char c : iText) {
    switch (c) {
      case '\\': html += "\\\\"; break;
      case '&': html += "&amp;"; break;
      case '<': html += "&lt;"; break;
      case '>': html += "&gt;"; break;
      case '"': html += "&quot;"; break;
      default: html += c;
    }
  }
  return html;
}

/// `iText` shown safely in an HTML-like label.
std::string SafeHtml(std::string_view iText) { return Html(QOBSafeText(iText)); }

/// Sets an attribute of a graph, node or edge.
void Set(void* ioObject, const char* iName, std::string iValue) {
  std::string name(iName);
  std::string none;
  agsafeset(ioObject, name.data(), iValue.data(), none.data());
}

/// Sets an attribute to an HTML-like value (`iHtml` without the outer
/// angle brackets).
void SetHtml(Agraph_t* ioRoot, void* ioObject, const char* iName, std::string iHtml) {
  char* html = agstrdup_html(ioRoot, iHtml.data());
  std::string name(iName);
  std::string none;
  agsafeset(ioObject, name.data(), html, none.data());
  agstrfree(ioRoot, html);
}

/// The lines of a label one under the other, `iSmall` ones in a smaller,
/// grey font.
std::string HtmlLines(const std::vector<std::pair<std::string, bool>>& iLines) {
  std::string html;
  for (const auto& [line, small] : iLines) {
    if (!html.empty()) html += "<BR/>";
    html += small ? std::string("<FONT POINT-SIZE=\"") + kSmallPoints + "\" COLOR=\"" + kSmallColour + "\">" + line +
                        "</FONT>"
                  : line;
  }
  return html;
}

/// An object's label: its name, the attributes that decide its answers (in
/// a smaller font), its interfaces and its marks, a line each.
std::string NodeLabel(const QOBMemObject& iObject, const QOBBrowseMarks& iMarks) {
  std::vector<std::pair<std::string, bool>> lines = {{SafeHtml(iObject.Name()), false}};
  for (const std::string& attribute : QOBBrowseAttributes(iObject)) lines.emplace_back(Html(attribute), true);
  for (QOBMemInterface i : QOBMemAllInterfaces)
    if (iObject.AnswersTo(i)) lines.emplace_back(SafeHtml(QOBMemInterfaceName(i)), false);
  for (const std::string& input : iMarks.inputs) lines.emplace_back("in: " + SafeHtml(input), false);
  for (const std::string& output : iMarks.outputs) lines.emplace_back("out: " + SafeHtml(output), false);
  return HtmlLines(lines);
}

/// The fill of an object the command output: shade's two lists each have
/// their own, an object in both is split between them.
std::string OutputFill(const QOBBrowseMarks& iMarks) {
  if (iMarks.inItems && iMarks.inItems3d) return std::string(kItemsFill) + ";0.5:" + kItems3dFill;
  if (iMarks.inItems3d) return kItems3dFill;
  return kItemsFill;
}

void SetMarks(Agnode_t* ioNode, const QOBBrowseMarks& iMarks) {
  if (!iMarks.inputs.empty()) {
    Set(ioNode, "color", kInputColour);
    Set(ioNode, "penwidth", "3");
  }
  if (!iMarks.outputs.empty()) {
    Set(ioNode, "style", "rounded,filled");
    Set(ioNode, "fillcolor", OutputFill(iMarks));
  }
}

/// The size of the picture's ranked layout: its nodes and edges (those
/// drawn, the joints of wide fans and the invisible edges that arrange
/// rows among them), and the points its edges take on the ranks they
/// cross. The ranks are those of the longest path to each node once the
/// edges that close a cycle are turned round (found by a depth-first
/// search, as dot finds them). dot ranks so that the edges are as short as
/// they can be in all, so that its points are about as many or fewer.
/// Linear in the picture.
std::size_t LayoutSize(Agraph_t* iGraph) {
  std::unordered_map<Agnode_t*, std::size_t> numbers;
  for (Agnode_t* n = agfstnode(iGraph); n; n = agnxtnode(iGraph, n)) numbers.emplace(n, numbers.size());
  const std::size_t nodes = numbers.size();
  std::vector<std::vector<std::size_t>> out(nodes);
  for (Agnode_t* n = agfstnode(iGraph); n; n = agnxtnode(iGraph, n))
    for (Agedge_t* e = agfstout(iGraph, n); e; e = agnxtout(iGraph, e)) out[numbers[n]].push_back(numbers[aghead(e)]);
  // Depth-first, without recursion: an edge to a node on the path closes a
  // cycle and is turned round.
  enum : char { kNew, kOnPath, kDone };
  std::vector<char> state(nodes, kNew);
  std::vector<std::pair<std::size_t, std::size_t>> ranked;  // the edges, each from the lower rank
  for (std::size_t root = 0; root < nodes; ++root) {
    if (state[root] != kNew) continue;
    std::vector<std::pair<std::size_t, std::size_t>> path = {{root, 0}};
    state[root] = kOnPath;
    while (!path.empty()) {
      auto& [at, next] = path.back();
      if (next == out[at].size()) {
        state[at] = kDone;
        path.pop_back();
        continue;
      }
      const std::size_t to = out[at][next++];
      if (to == at) continue;
      ranked.emplace_back(state[to] == kOnPath ? std::pair(to, at) : std::pair(at, to));
      if (state[to] == kNew) {
        state[to] = kOnPath;
        path.emplace_back(to, 0);
      }
    }
  }
  // The longest path to each node, in topological order.
  std::vector<std::vector<std::size_t>> after(nodes);
  std::vector<std::size_t> before(nodes, 0), rank(nodes, 0);
  for (const auto& [from, to] : ranked) {
    after[from].push_back(to);
    ++before[to];
  }
  std::vector<std::size_t> ready;
  for (std::size_t n = 0; n < nodes; ++n)
    if (before[n] == 0) ready.push_back(n);
  while (!ready.empty()) {
    const std::size_t n = ready.back();
    ready.pop_back();
    for (std::size_t to : after[n]) {
      rank[to] = std::max(rank[to], rank[n] + 1);
      if (--before[to] == 0) ready.push_back(to);
    }
  }
  std::size_t size = nodes + ranked.size();
  for (const auto& [from, to] : ranked) size += rank[to] - rank[from] - 1;
  return size;
}

LayoutKind LayoutOf(std::size_t iSize) {
  if (iSize <= kRankedSize) return LayoutKind::Ranked;
  return iSize <= kRankedLimitedSize ? LayoutKind::RankedLimited : LayoutKind::Unranked;
}

/// What the title says of a layout that is not dot's as it is.
std::string LayoutNote(LayoutKind iLayout) {
  switch (iLayout) {
    case LayoutKind::Ranked: break;
    case LayoutKind::RankedLimited: return "a cheaper layout: ranked, with the layout's iterations limited and edges straight";
    case LayoutKind::Unranked: return "a cheaper layout: without ranks (too many long relations to rank in seconds), edges straight";
  }
  return {};
}

/// What a picture's title says, before it is set in a size: the command and
/// the scene, what a large scene left out and the road a root listing
/// takes (HTML), and which marks its legend explains.
struct TitleText {
  std::string headline;
  std::vector<std::string> notes;
  /// Whether the legend tells shade's two lists apart.
  bool shade = false;
  /// Whether the frame and the helper are drawn.
  bool frame = false;
};

TitleText Title(QOBBrowseSession& ioSession, const QOBBrowsePicture& iPicture) {
  const QOBBrowseJson& output = ioSession.Output();
  const auto command = output.find("command");
  const std::string name = command != output.end() && command->is_string() ? command->get<std::string>() : "";
  TitleText title;
  // The scene's file name, not its whole path, which may be wider than a
  // small picture.
  const std::string scene = ioSession.Options().scene;
  title.headline = "qob-browse " + SafeHtml(name) + " on " + SafeHtml(std::filesystem::path(scene).filename().string());
  title.shade = name == "shade";
  title.frame = !iPicture.frame.empty();
  if (!iPicture.road.empty()) title.notes.push_back(Html(iPicture.road));
  if (const std::size_t left = iPicture.sceneObjects - iPicture.objects.size(); left > 0)
    title.notes.push_back("shows " + std::to_string(iPicture.objects.size()) + " of " +
                          std::to_string(iPicture.sceneObjects) + " objects, " +
                          (iPicture.aroundMarks ? "the command's inputs and outputs and those next to them"
                                                : "the first in scene order (the command has no inputs or outputs)") +
                          ": " + std::to_string(left) + " objects left out");
  if (iPicture.edgesLeftOut > 0)
    title.notes.push_back("shows " + std::to_string(iPicture.edges.size()) + " edges: " +
                          std::to_string(iPicture.edgesLeftOut) +
                          " more relation entries between the objects shown left out");
  return title;
}

/// A number of points, as a label's attribute takes it.
std::string Points(double iPoints) { return std::to_string(static_cast<int>(iPoints + 0.5)); }

/// One entry of the legend: a swatch drawn with `iSwatch`'s attributes, and
/// what it stands for.
std::string LegendEntry(const std::string& iSwatch, const std::string& iMeaning, double iPoints) {
  return "<TD WIDTH=\"" + Points(iPoints * 1.6) + "\" HEIGHT=\"" + Points(iPoints) + "\" FIXEDSIZE=\"TRUE\" " + iSwatch +
         "></TD><TD ALIGN=\"LEFT\">" + iMeaning + "</TD>";
}

/// The legend: what each border and fill stands for.
std::string Legend(const TitleText& iTitle, double iPoints) {
  std::string row = LegendEntry("BORDER=\"2\" COLOR=\"" + std::string(kInputColour) + "\"", "input", iPoints);
  const auto fill = [&](const char* iFill, const char* iMeaning) {
    row += LegendEntry("BORDER=\"1\" BGCOLOR=\"" + std::string(iFill) + "\"", iMeaning, iPoints);
  };
  if (iTitle.shade) {
    fill(kItemsFill, "in items");
    fill(kItems3dFill, "in items3d");
    row += LegendEntry("BORDER=\"1\" BGCOLOR=\"" + std::string(kItemsFill) + ";0.5:" + kItems3dFill + "\"", "in both",
                       iPoints);
  } else {
    fill(kItemsFill, "output");
  }
  if (iTitle.frame) fill(kFrameFill, "frame, helper (grey: not used)");
  return "<TABLE BORDER=\"0\" CELLSPACING=\"" + Points(iPoints / 3) + "\" CELLPADDING=\"0\"><TR>" + row +
         "</TR></TABLE>";
}

/// Sets the title: the headline at `iPoints`, the notes and the legend
/// somewhat smaller.
void SetTitle(Agraph_t* ioGraph, const TitleText& iTitle, LayoutKind iLayout, double iPoints) {
  const double small = iPoints * 0.8;
  std::string html = "<TABLE BORDER=\"0\" CELLSPACING=\"" + Points(small / 4) + "\"><TR><TD><FONT POINT-SIZE=\"" +
                     Points(iPoints) + "\">" + iTitle.headline + "</FONT></TD></TR>";
  std::vector<std::string> notes = iTitle.notes;
  if (const std::string note = LayoutNote(iLayout); !note.empty()) notes.push_back(Html(note));
  for (const std::string& note : notes)
    html += "<TR><TD><FONT POINT-SIZE=\"" + Points(small) + "\">" + note + "</FONT></TD></TR>";
  html += "<TR><TD><FONT POINT-SIZE=\"" + Points(small) + "\">" + Legend(iTitle, small) + "</FONT></TD></TR>";
  html += "<TR><TD><FONT POINT-SIZE=\"" + Points(small) + "\" COLOR=\"" + kSmallColour +
          "\">small grey lines: the attributes that decide answers</FONT></TD></TR></TABLE>";
  SetHtml(ioGraph, ioGraph, "label", html);
}

/// How much a bitmap of a picture laid out in `iBox` is shrunk: 1 when it
/// fits kBitmapPixels and kBitmapSide as it is.
double BitmapScale(const boxf& iBox) {
  const double width = std::max(1.0, (iBox.UR.x - iBox.LL.x) * kPixelsPerPoint);
  const double height = std::max(1.0, (iBox.UR.y - iBox.LL.y) * kPixelsPerPoint);
  return std::min({1.0, std::sqrt(kBitmapPixels / (width * height)), kBitmapSide / width, kBitmapSide / height});
}

/// The title's points for a picture laid out in `iBox`, shown whole (a
/// bitmap shrunk by `iScale`).
double TitlePoints(const boxf& iBox, double iScale) {
  return std::max({kTitlePoints, (iBox.UR.x - iBox.LL.x) / kTitleWidths, kTitlePoints / iScale});
}

void SetDefaults(Agraph_t* ioGraph) {
  const auto set = [&](int iKind, const char* iName, const char* iValue) {
    std::string name(iName), value(iValue);
    agattr(ioGraph, iKind, name.data(), value.data());
  };
  set(AGRAPH, "labelloc", "t");
  set(AGRAPH, "fontname", "Helvetica");
  set(AGRAPH, "fontsize", "12");
  set(AGRAPH, "nodesep", "0.3");
  set(AGNODE, "shape", "box");
  set(AGNODE, "style", "rounded");
  set(AGNODE, "fontname", "Helvetica");
  set(AGNODE, "fontsize", "10");
  set(AGNODE, "color", "black");
  set(AGNODE, "fontcolor", "black");
  set(AGNODE, "penwidth", "1");
  set(AGNODE, "fillcolor", "white");
  set(AGNODE, "ordering", "");
  set(AGEDGE, "fontname", "Helvetica");
  set(AGEDGE, "fontsize", "9");
  set(AGEDGE, "style", "solid");
  set(AGEDGE, "color", "black");
  set(AGEDGE, "fontcolor", "black");
  set(AGEDGE, "arrowhead", "normal");
  set(AGEDGE, "weight", "1");
}

/// The settings of a layout that is not dot's as it is.
void SetLayout(Agraph_t* ioGraph, LayoutKind iLayout) {
  if (iLayout == LayoutKind::RankedLimited) {
    Set(ioGraph, "mclimit", "0.1");
    Set(ioGraph, "nslimit", "2");
    Set(ioGraph, "nslimit1", "2");
    Set(ioGraph, "splines", "line");
  } else if (iLayout == LayoutKind::Unranked) {
    Set(ioGraph, "maxiter", "200");
    Set(ioGraph, "overlap", "false");
    Set(ioGraph, "splines", "false");
  }
}

struct GraphClose {
  void operator()(Agraph_t* iGraph) const { agclose(iGraph); }
};
using GraphPtr = std::unique_ptr<Agraph_t, GraphClose>;

/// The entries of one relation from one object that name one node, drawn
/// as one edge.
struct Stroke {
  Agnode_t* head;
  std::size_t count;
};

/// Draws the nodes and edges of a picture into a cgraph graph, wide fans as
/// buses.
class Sketch {
 public:
  explicit Sketch(Agraph_t* ioGraph) : _graph(ioGraph) {}

  Agnode_t* Node(const std::string& iId) {
    std::string id = iId;
    return agnode(_graph, id.data(), 1);
  }

  /// The entries of one relation from `iTail`, labelled `iLabel`: an edge
  /// each; past kFanWidth, a bus in rows of about the square root of their
  /// number. `iUnused` draws them grey and dashed.
  void Relation(Agnode_t* iTail, const std::string& iLabel, const std::vector<Stroke>& iStrokes, bool iUnused) {
    if (iStrokes.size() <= kFanWidth) {
      for (const Stroke& stroke : iStrokes) _Edge(iTail, stroke.head, iLabel + Times(stroke.count), iUnused);
      return;
    }
    std::size_t total = 0;
    for (const Stroke& stroke : iStrokes) total += stroke.count;
    const std::size_t row = RowLength(iStrokes.size());
    Agnode_t* joint = nullptr;
    for (std::size_t i = 0; i < iStrokes.size(); ++i) {
      if (i % row == 0) {
        Agnode_t* next = _Joint();
        Agedge_t* spine = joint ? _Edge(joint, next, "", iUnused) : _Edge(iTail, next, iLabel + Times(total), iUnused);
        Set(spine, "arrowhead", "none");
        Set(spine, "weight", "100");
        joint = next;
      }
      const std::size_t count = iStrokes[i].count;
      _Edge(joint, iStrokes[i].head, count > 1 ? "\xc3\x97" + std::to_string(count) : "", iUnused);
      if (i + row < iStrokes.size()) _Invisible(iStrokes[i].head, iStrokes[i + row].head);
    }
  }

  /// Arranges the nodes that no edge meets in rows, past kFanWidth of them,
  /// rather than in one line.
  void RowsOfLoners(const std::vector<Agnode_t*>& iNodes) {
    std::vector<Agnode_t*> loners;
    for (Agnode_t* node : iNodes)
      if (agdegree(_graph, node, 1, 1) == 0) loners.push_back(node);
    if (loners.size() <= kFanWidth) return;
    const std::size_t row = RowLength(loners.size());
    for (std::size_t i = 0; i + row < loners.size(); ++i) _Invisible(loners[i], loners[i + row]);
  }

 private:
  /// " ×N" for more than one entry.
  static std::string Times(std::size_t iCount) { return iCount > 1 ? " \xc3\x97" + std::to_string(iCount) : ""; }
  static std::size_t RowLength(std::size_t iCount) {
    std::size_t row = 1;
    while (row * row < iCount) ++row;
    return row;
  }

  Agedge_t* _Edge(Agnode_t* iTail, Agnode_t* iHead, const std::string& iLabel, bool iUnused) {
    Agedge_t* edge = agedge(_graph, iTail, iHead, nullptr, 1);
    if (!iLabel.empty()) Set(edge, "label", iLabel);
    if (iUnused) {
      Set(edge, "style", "dashed");
      Set(edge, "color", kUnusedColour);
      Set(edge, "fontcolor", kUnusedColour);
    }
    return edge;
  }
  void _Invisible(Agnode_t* iTail, Agnode_t* iHead) {
    Agedge_t* edge = agedge(_graph, iTail, iHead, nullptr, 1);
    Set(edge, "style", "invis");
    Set(edge, "weight", "10");
  }
  Agnode_t* _Joint() {
    Agnode_t* joint = Node("j" + std::to_string(++_joints));
    Set(joint, "shape", "point");
    Set(joint, "width", "0.06");
    Set(joint, "label", "");
    Set(joint, "ordering", "out");
    return joint;
  }

  Agraph_t* _graph;
  std::size_t _joints = 0;
};

/// Draws the frame parts and their edges.
void DrawFrame(Sketch& ioSketch, const QOBBrowsePicture& iPicture, const std::vector<Agnode_t*>& iNodes,
               Agnode_t* iNull, Agraph_t* ioGraph) {
  std::vector<Agnode_t*> parts;
  for (std::size_t i = 0; i < iPicture.frame.size(); ++i) {
    const QOBBrowseFramePart& part = iPicture.frame[i];
    Agnode_t* node = ioSketch.Node("f" + std::to_string(i + 1));
    std::vector<std::pair<std::string, bool>> lines = {{Html(part.name), false}};
    if (!part.unused.empty()) lines.emplace_back(Html(part.unused), true);
    SetHtml(ioGraph, node, "label", HtmlLines(lines));
    Set(node, "shape", "note");
    Set(node, "style", part.unused.empty() ? "filled" : "filled,dashed");
    Set(node, "fillcolor", kFrameFill);
    if (!part.unused.empty()) Set(node, "color", kUnusedColour);
    parts.push_back(node);
  }
  const std::vector<QOBBrowseFrameEdge>& edges = iPicture.frameEdges;
  for (std::size_t first = 0, next = 0; first < edges.size(); first = next) {
    std::vector<Stroke> strokes;
    for (next = first; next < edges.size() && edges[next].from == edges[first].from &&
                       edges[next].label == edges[first].label;
         ++next) {
      const QOBBrowseFrameEdge& edge = edges[next];
      strokes.push_back(
          {edge.toPart ? parts[edge.to] : edge.to == QOBBrowseEdge::kNull ? iNull : iNodes[edge.to], edge.count});
    }
    const QOBBrowseFramePart& from = iPicture.frame[edges[first].from];
    const bool unused = !from.unused.empty() && (from.name != "helper" || edges[first].label.starts_with("roots"));
    ioSketch.Relation(parts[edges[first].from], Label(edges[first].label), strokes, unused);
  }
}

/// The picture as a cgraph graph, its title to be set.
GraphPtr Build(const QOBBrowsePicture& iPicture) {
  std::string name = "scene";
  GraphPtr graph(agopen(name.data(), Agdirected, nullptr));
  SetDefaults(graph.get());
  Sketch sketch(graph.get());
  std::vector<Agnode_t*> nodes;
  for (std::size_t i = 0; i < iPicture.objects.size(); ++i) {
    Agnode_t* node = sketch.Node("o" + std::to_string(i + 1));
    SetHtml(graph.get(), node, "label", NodeLabel(*iPicture.objects[i], iPicture.marks[i]));
    SetMarks(node, iPicture.marks[i]);
    nodes.push_back(node);
  }
  Agnode_t* null = nullptr;
  if (iPicture.drawsNull) {
    null = sketch.Node("null");
    Set(null, "label", "null");
    Set(null, "shape", "plaintext");
  }
  // The edges of one relation from one object come one after the other.
  const std::vector<QOBBrowseEdge>& edges = iPicture.edges;
  for (std::size_t first = 0, next = 0; first < edges.size(); first = next) {
    std::vector<Stroke> strokes;
    for (next = first;
         next < edges.size() && edges[next].from == edges[first].from && edges[next].relation == edges[first].relation;
         ++next)
      strokes.push_back({edges[next].to == QOBBrowseEdge::kNull ? null : nodes[edges[next].to], edges[next].count});
    sketch.Relation(nodes[edges[first].from], std::string(QOBSceneRelations()[edges[first].relation].key), strokes,
                    false);
  }
  DrawFrame(sketch, iPicture, nodes, null, graph.get());
  sketch.RowsOfLoners(nodes);
  return graph;
}

/// Opens `iPath` to be written anew; null, with errno, when it cannot be.
/// A named pipe that no process reads fails at once (ENXIO) instead of
/// waiting for a reader for ever.
std::FILE* OpenToWrite(const std::string& iPath) {
#if defined(_WIN32)
  return std::fopen(iPath.c_str(), "wb");
#else
  const int descriptor = open(iPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  if (descriptor == -1) return nullptr;
  const int flags = fcntl(descriptor, F_GETFL);
  std::FILE* file =
      flags != -1 && fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != -1 ? fdopen(descriptor, "wb") : nullptr;
  if (!file) {
    const int error = errno;
    close(descriptor);
    errno = error;
  }
  return file;
#endif
}

/// Writes `iSize` bytes to `iPath`; returns the one line of a failure.
std::string WriteFile(const std::string& iPath, const char* iData, std::size_t iSize) {
  errno = 0;
  std::FILE* file = OpenToWrite(iPath);
  const auto failed = [&] {
    return "--graph: cannot write " + QOBSafeQuote(iPath) + (errno ? std::string(": ") + std::strerror(errno) : "");
  };
  if (!file) return failed();
  const bool written = std::fwrite(iData, 1, iSize, file) == iSize;
  const bool closed = std::fclose(file) == 0;
  return written && closed ? std::string() : failed();
}

struct ContextFree {
  void operator()(GVC_t* iContext) const { gvFreeContext(iContext); }
};

struct RenderDataFree {
  void operator()(char* iData) const { gvFreeRenderData(iData); }
};

/// The layout of a graph, freed with its scope.
class Layout {
 public:
  Layout(GVC_t* iContext, Agraph_t* ioGraph) : _context(iContext), _graph(ioGraph) {}
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;
  ~Layout() { gvFreeLayout(_context, _graph); }

 private:
  GVC_t* _context;
  Agraph_t* _graph;
};

/// While it lives, threads started without a stack size of their own get at
/// least kLibraryThreadStack. The libraries behind Graphviz start such
/// threads (the font library loads its configuration on one), and those get
/// the process's stack limit by default, which may be a few KiB.
class LibraryThreadStacks {
 public:
  static constexpr std::size_t kLibraryThreadStack = std::size_t{8} << 20;

  LibraryThreadStacks() {
#if defined(__GLIBC__)
    std::size_t size = 0;
    if (pthread_getattr_default_np(&_saved) != 0) return;
    _held = true;
    if (pthread_attr_getstacksize(&_saved, &size) != 0 || size >= kLibraryThreadStack) return;
    pthread_attr_t larger;
    if (pthread_getattr_default_np(&larger) != 0) return;
    _changed = pthread_attr_setstacksize(&larger, kLibraryThreadStack) == 0 && pthread_setattr_default_np(&larger) == 0;
    pthread_attr_destroy(&larger);
#endif
  }
  ~LibraryThreadStacks() {
#if defined(__GLIBC__)
    if (_changed) pthread_setattr_default_np(&_saved);
    if (_held) pthread_attr_destroy(&_saved);
#endif
  }
  LibraryThreadStacks(const LibraryThreadStacks&) = delete;
  LibraryThreadStacks& operator=(const LibraryThreadStacks&) = delete;

 private:
#if defined(__GLIBC__)
  pthread_attr_t _saved{};
  bool _held = false;
  bool _changed = false;
#endif
};

/// Writes the positions of a laid-out graph into its attributes (`pos`),
/// as rendering it as DOT does; returns the one line of a failure.
std::string KeepPositions(GVC_t* iContext, Agraph_t* ioGraph) {
  char* rendered = nullptr;
  unsigned int size = 0;
  const int failed = gvRenderData(iContext, ioGraph, "dot", &rendered, &size);
  const std::unique_ptr<char, RenderDataFree> data(rendered);
  return failed != 0 || !data ? "--graph: Graphviz could not lay the picture out: could not keep its positions"
                              : std::string();
}

/// Lays the graph out and renders it; returns the one line of a failure.
/// The title is set for the picture's width: laid out once with the title
/// at its smallest, and again when the picture is wide enough for a larger
/// one.
std::string Render(Agraph_t* ioGraph, const TitleText& iTitle, LayoutKind iLayout, const char* iFormat,
                   const std::string& iPath) {
  const GraphvizErrors errors;
  const LibraryThreadStacks threadStacks;
  const std::unique_ptr<GVC_t, ContextFree> context(gvContext());
  if (!context) return "--graph: Graphviz could not start: " + QOBSafeText(errors.Said("no context"));
  const std::string engine = iLayout == LayoutKind::Unranked ? "neato" : "dot";
  std::optional<Layout> layout;
  const bool bitmap = std::string_view(iFormat) == "png";
  double points = kTitlePoints;
  for (int pass = 0; pass < 2; ++pass) {
    SetTitle(ioGraph, iTitle, iLayout, points);
    if (gvLayout(context.get(), ioGraph, pass == 0 ? engine.c_str() : "nop2") != 0)
      return "--graph: Graphviz could not lay the picture out: " + QOBSafeText(errors.Said("no reason given"));
    layout.emplace(context.get(), ioGraph);
    // A title a quarter larger or less is left as it is.
    const double fitting = TitlePoints(GD_bb(ioGraph), bitmap ? BitmapScale(GD_bb(ioGraph)) : 1.0);
    if (pass > 0 || fitting < points * 1.25) break;
    points = fitting;
    // The second pass keeps the objects and edges where the first put
    // them (the engine that takes the positions written into the graph),
    // and only places the larger title.
    if (const std::string kept = KeepPositions(context.get(), ioGraph); !kept.empty()) return kept;
    layout.reset();
  }
  // The renderer shrinks the picture to the drawing's size, in points.
  if (const double scale = bitmap ? BitmapScale(GD_bb(ioGraph)) : 1.0; scale < 1.0)
    GD_drawing(ioGraph)->size = {(GD_bb(ioGraph).UR.x - GD_bb(ioGraph).LL.x) * scale,
                                 (GD_bb(ioGraph).UR.y - GD_bb(ioGraph).LL.y) * scale};
  char* rendered = nullptr;
  unsigned int size = 0;
  const int failed = gvRenderData(context.get(), ioGraph, iFormat, &rendered, &size);
  const std::unique_ptr<char, RenderDataFree> data(rendered);
  if (failed != 0 || !data)
    return "--graph: Graphviz could not render " + std::string(iFormat) + ": " +
           QOBSafeText(errors.Said("no reason given"));
  return WriteFile(iPath, data.get(), size);
}
}  // namespace

bool QOBBrowseCanDraw() noexcept { return true; }

std::string QOBBrowseCannotDraw() { return "--graph: this build cannot draw (it was built without Graphviz)"; }

std::string QOBBrowseRefuseGraph(const std::string& iPath, bool iStandardStreams) {
  if (!FormatOf(iPath))
    return "--graph: FILE's name must have the extension .svg, .png or .dot, not " + QOBSafeQuote(iPath);
  if (const char* stream = iStandardStreams ? StreamOpenOn(iPath) : nullptr)
    return "--graph: " + QOBSafeQuote(iPath) + " is the file that " + stream +
           " writes to; draw the picture into a file of its own";
  return {};
}

std::string QOBBrowseWriteGraph(QOBBrowseSession& ioSession, const std::string& iPath) {
  const std::optional<const char*> format = FormatOf(iPath);
  if (!format) return QOBBrowseRefuseGraph(iPath, false);
  // Graphviz recurses along the picture's paths; it runs on a stack sized
  // as the walks' are, not on the calling thread's, which may be small.
  std::string failed;
  ioSession.OnWalkStack(
      [&] {
        const QOBBrowsePicture picture = QOBBrowseChoosePicture(ioSession);
        const GraphPtr graph = Build(picture);
        const LayoutKind layout = LayoutOf(LayoutSize(graph.get()));
        SetLayout(graph.get(), layout);
        failed = Render(graph.get(), Title(ioSession, picture), layout, *format, iPath);
      },
      QOBBrowsePhase::kDrawing);
  return failed;
}
