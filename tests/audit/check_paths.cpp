// Audit of the repository paths named in text, run by the test audit.paths as
//   torvel_check_paths <repository>
// Every path that a comment in a tracked source, header, script or CMake file, or a tracked
// document (*.md), names must exist; each that does not is printed as <file>:<line>: <path>, and
// the audit fails.
//
// The repository is what git tracks there (`git ls-files`, less a file deleted from the working
// tree): a file that git does not track counts as missing, and its comments are not read. Without
// git or outside a git checkout (an exported tree) the audit stops with status 2 and says why.
//
// What is read: the comments (// and /* */) of *.c, *.cpp, *.h, *.def and *.map files; the
// comments (#) of *.cmake, *.sh, *.py, *.txt and *.in files and of scripts that start with #!;
// every line of a *.md document.
//
// What names a path: a run of the characters [A-Za-z0-9_.*+/-] standing as a word of its own
// (after the start of the line, a space or an opening quote, backtick, parenthesis or bracket;
// before the end, a space, a closing one of those, punctuation or the # of a link's anchor), less
// its trailing full stops, where a brace list such as {bands,window} stands for each of its
// members in turn (filter/common/{bands,window}_inl.h names two files), that either
//   - holds a slash, does not begin with one (an absolute path is not the repository's), and ends
//     in a file extension that a file of the repository carries (simd/team.h), begins with an
//     entry of the repository's root (scripts/install-deps, tests/simd), or is made of lower-case
//     names and ends in a slash (simd/, a folder); or
//   - holds a slash, is made of lower-case names, begins with the name of a folder of the
//     repository and has three names or more (path/filter/common) or is written in backticks
//     (`filter/common`): a folder, or a file without an extension, named without a trailing
//     slash; or
//   - is a file name alone with the extension of a text the audit reads (team.h, package.cmake,
//     run_tables.sh, CMakeLists.txt).
// So arithmetic and prose stay out (N/2, float/double, pi/4: no extension, no root entry, no
// folder or two names outside backticks; n/(2R): not a word of its own), and so do system headers
// and placeholders (<omp.h>, <dir>/lib: the angle bracket is no word boundary), paths under what
// .gitignore lists (build/default/..., compile_commands.json: outputs of a build), and in a
// document the names that it declares are not the repository's files with a comment
// `<!-- <kind> files: PATTERN... -->` (the files of a walkthrough: `example files`; what an
// install writes: `installed files`), patterns of file names with `*` for any run of characters.
//
// Where it must exist: a path that begins with an entry of the root, from the root; any other
// wherever it ends a path of the tree (simd/team.h is src/path/simd/team.h, a folder named with a
// trailing slash must be a folder), `*` matching within one name; a path beginning with ./ or ../
// from the folder of the text that names it.
//
// Folders named file by file: a document that draws the tree in a code block, one row per entry
// and each row's entries indented below it, says which folders its rows name entry by entry with a
// line `<!-- folders named file by file: FOLDER/... -->` (each from the root). Every entry that
// git tracks directly in such a folder, a file or a folder as a whole, must be named by a word of
// the folder's row (its first line, the lines that start further right below it, and the rows of
// its entries); each that is not is printed as <document>:<line of the row>: <path> (left out of
// the row of FOLDER/), and a declared folder without a row at the line that declares it. What lies
// inside a folder that the row names as a whole, and the rows of folders not declared (described
// as a whole, or by a few files of theirs), are not held to it.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::vector<std::string> names;  // path components from the root
  bool folder;
};

struct Mention {
  std::string file;  // relative to the root
  int line;
  std::string path;  // as written, or one member of a brace list spelt out
  std::string word;  // as written when that differs from path
};

std::vector<std::string> Split(std::string_view s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i)
    if (i == s.size() || s[i] == sep) {
      out.emplace_back(s.substr(start, i - start));
      start = i + 1;
    }
  return out;
}

// The names of a path, a folder's trailing slash dropped.
std::vector<std::string> Names(const std::string& path) {
  return Split(path.back() == '/' ? std::string_view(path).substr(0, path.size() - 1) : path, '/');
}

// `*` matches any run of characters, everything else itself.
bool Glob(std::string_view pattern, std::string_view name) {
  if (pattern.empty()) return name.empty();
  if (pattern[0] == '*') {
    for (size_t i = 0; i <= name.size(); ++i)
      if (Glob(pattern.substr(1), name.substr(i))) return true;
    return false;
  }
  return !name.empty() && pattern[0] == name[0] && Glob(pattern.substr(1), name.substr(1));
}

std::string Extension(std::string_view name) {
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? std::string() : std::string(name.substr(dot));
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// How a text is read: its comments in C or in shell syntax, or every line of a document.
enum class TextKind { kNone, kSlashes, kHash, kDocument };

TextKind KindOfExtension(const std::string& ext) {
  if (ext == ".c" || ext == ".cpp" || ext == ".h" || ext == ".def" || ext == ".map")
    return TextKind::kSlashes;
  if (ext == ".cmake" || ext == ".sh" || ext == ".py" || ext == ".txt" || ext == ".in")
    return TextKind::kHash;
  if (ext == ".md") return TextKind::kDocument;
  return TextKind::kNone;
}

// What .gitignore lists: names anchored at the root (/build/) and names anywhere.
struct Ignored {
  std::vector<std::string> atRoot, anywhere;
  bool Matches(const std::vector<std::string>& names) const {
    for (const std::string& p : atRoot)
      if (!names.empty() && Glob(p, names[0])) return true;
    for (const std::string& p : anywhere)
      for (const std::string& n : names)
        if (Glob(p, n)) return true;
    return false;
  }
};

Ignored ReadIgnored(const fs::path& root) {
  Ignored ig;
  std::istringstream in(ReadFile(root / ".gitignore"));
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '/' || line.back() == ' ' || line.back() == '\r'))
      line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '/')
      ig.atRoot.push_back(line.substr(1));
    else
      ig.anywhere.push_back(line);
  }
  return ig;
}

std::string ShellQuoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The files git tracks under `root`, relative to it, less those deleted from the working tree;
// false with `error` set when git cannot list them. The checkout may belong to another user than
// the one running the tests (root testing a user's clone, a CI container's mount): git refuses
// such a repository unless it is named safe, so this one command names `root` safe; the tests
// build and run the checkout's own code in any case.
bool TrackedFiles(const fs::path& root, std::vector<std::string>& files, std::string& error) {
  std::error_code unresolved;
  const fs::path real = fs::canonical(root, unresolved);
  const std::string command = "git -c safe.directory=" +
                              ShellQuoted((unresolved ? root : real).string()) + " -C " +
                              ShellQuoted(root.string()) + " ls-files -z";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    error = "cannot run " + command;
    return false;
  }
  std::string out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = pclose(pipe);
  if (status != 0) {
    error = command + " failed (exit status " +
            std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + "): " + root.string() +
            " is not a git checkout, or git is missing; the audit reads the files git tracks";
    return false;
  }
  for (const std::string& rel : Split(out, '\0')) {
    std::error_code ec;
    if (!rel.empty() && fs::exists(fs::symlink_status(root / rel, ec))) files.push_back(rel);
  }
  if (files.empty()) {
    error = command + " lists no file: " + root.string() + " is not a git checkout";
    return false;
  }
  return true;
}

class Tree {
 public:
  explicit Tree(const std::vector<std::string>& files) {
    std::set<std::string> folders;
    for (const std::string& rel : files) {
      const std::vector<std::string> names = Split(rel, '/');
      for (size_t n = 1; n < names.size(); ++n) {
        const std::vector<std::string> folder(names.begin(), names.begin() + n);
        std::string key;
        for (const std::string& name : folder) key += name + "/";
        if (folders.insert(key).second) entries_.push_back({folder, true});
        folderNames_.insert(names[n - 1]);
      }
      entries_.push_back({names, false});
      const std::string ext = Extension(names.back());
      if (!ext.empty()) extensions_.insert(ext);
    }
    for (const Entry& e : entries_)
      if (e.names.size() == 1) rootNames_.insert(e.names[0]);
  }

  // `path` as a path of the tree: from the root when it begins with a root entry, else as the end
  // of any path.
  bool Holds(const std::string& path) const {
    const bool folder = path.back() == '/';
    const std::vector<std::string> names = Names(path);
    const bool fromRoot = rootNames_.count(names[0]) > 0;
    for (const Entry& e : entries_) {
      if (e.names.size() < names.size() || (fromRoot && e.names.size() != names.size())) continue;
      if (folder && !e.folder) continue;
      const size_t skip = e.names.size() - names.size();
      bool same = true;
      for (size_t i = 0; i < names.size() && same; ++i) same = Glob(names[i], e.names[skip + i]);
      if (same) return true;
    }
    return false;
  }

  // The entries directly in `folder` (a path from the root), each folder's name with a slash.
  std::set<std::string> Children(const std::string& folder) const {
    const std::vector<std::string> names = Names(folder);
    std::set<std::string> out;
    for (const Entry& e : entries_)
      if (e.names.size() == names.size() + 1 &&
          std::equal(names.begin(), names.end(), e.names.begin()))
        out.insert(e.names.back() + (e.folder ? "/" : ""));
    return out;
  }

  bool RootName(const std::string& name) const { return rootNames_.count(name) > 0; }
  bool FolderName(const std::string& name) const { return folderNames_.count(name) > 0; }
  bool FileExtension(const std::string& ext) const { return extensions_.count(ext) > 0; }

 private:
  std::vector<Entry> entries_;
  std::set<std::string> rootNames_, folderNames_, extensions_;
};

bool PathChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '*' || c == '+' || c == '/' || c == '-';
}
bool OpensWord(char c) {
  return c == ' ' || c == '\t' || c == '`' || c == '"' || c == '\'' || c == '(' || c == '[' ||
         c == '{';
}
bool ClosesWord(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '`' || c == '"' || c == '\'' || c == ')' ||
         c == ']' || c == '}' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?' ||
         c == '#';
}

// The end of the brace list that starts at `at` (`{` and members of path characters separated by
// commas, at least one comma), or `at` when none starts there.
size_t BraceListEnd(std::string_view text, size_t at) {
  if (at >= text.size() || text[at] != '{') return at;
  bool comma = false;
  for (size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '}') return comma ? i + 1 : at;
    if (text[i] == ',')
      comma = true;
    else if (!PathChar(text[i]))
      return at;
  }
  return at;
}

// A word with each brace list replaced by each of its members in turn.
std::vector<std::string> SpellOut(const std::string& word) {
  const size_t open = word.find('{');
  if (open == std::string::npos) return {word};
  const size_t close = word.find('}', open);
  std::vector<std::string> out;
  for (const std::string& member :
       Split(std::string_view(word).substr(open + 1, close - open - 1), ','))
    for (const std::string& rest : SpellOut(word.substr(close + 1)))
      out.push_back(word.substr(0, open) + member + rest);
  return out;
}

bool LowerName(const std::string& name) {
  if (name.empty() || !(name[0] >= 'a' && name[0] <= 'z')) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
  });
}

// Whether a word names a path of the repository (the rules above).
bool NamesPath(const std::string& w, bool backticked, const Tree& tree, const Ignored& ignored) {
  if (w.empty() || w[0] == '/' || w.find("//") != std::string::npos) return false;
  const bool folder = w.back() == '/';
  const std::vector<std::string> names = Names(w);
  if (std::any_of(names.begin(), names.end(), [](const std::string& n) { return n.empty(); }))
    return false;
  if (ignored.Matches(names)) return false;
  const std::string ext = Extension(names.back());
  if (names.size() == 1 && !folder) return KindOfExtension(ext) != TextKind::kNone;
  if (!folder && !ext.empty() && tree.FileExtension(ext)) return true;
  if (tree.RootName(names[0])) return true;
  if (!std::all_of(names.begin(), names.end(), LowerName)) return false;
  return folder || (tree.FolderName(names[0]) && (backticked || names.size() >= 3));
}

struct Word {
  std::string text;  // trailing full stops dropped
  bool backticked;
};

// The words of a line that stand on their own: runs of path characters and brace lists, after
// the start of the line or a character that opens a word and before its end or one that closes
// it.
std::vector<Word> WordsOf(std::string_view text) {
  std::vector<Word> words;
  for (size_t i = 0; i < text.size();) {
    size_t end = i;
    for (;;) {
      if (end < text.size() && PathChar(text[end]))
        ++end;
      else if (const size_t list = BraceListEnd(text, end); list != end)
        end = list;
      else
        break;
    }
    if (end == i) {
      ++i;
      continue;
    }
    const bool opened = i == 0 || OpensWord(text[i - 1]);
    const bool closed = end == text.size() || ClosesWord(text[end]);
    const bool backticked = i > 0 && text[i - 1] == '`' && end < text.size() && text[end] == '`';
    std::string word(text.substr(i, end - i));
    i = end;
    while (!word.empty() && word.back() == '.') word.pop_back();
    if (opened && closed) words.push_back({word, backticked});
  }
  return words;
}

// The words of a line that name paths.
void Scan(const std::string& file, int line, std::string_view text, const Tree& tree,
          const Ignored& ignored, const std::vector<std::string>& examples,
          std::vector<Mention>& out) {
  for (const Word& w : WordsOf(text)) {
    for (std::string path : SpellOut(w.text)) {
      // A path relative to the text's own folder (a document's link): from the root.
      if (path.rfind("./", 0) == 0 || path.rfind("../", 0) == 0) {
        path = (fs::path(file).parent_path() / path).lexically_normal().generic_string();
        if (path.rfind("../", 0) == 0) continue;  // outside the repository
      }
      if (!NamesPath(path, w.backticked, tree, ignored)) continue;
      const std::string base = Names(path).back();
      if (std::any_of(examples.begin(), examples.end(),
                      [&](const std::string& p) { return Glob(p, base); }))
        continue;
      out.push_back({file, line, path, path == w.text ? std::string() : w.text});
    }
  }
}

// The comment text of each line of a C or C++ source (// and /* */, outside string and character
// literals), by line number from 1.
std::vector<std::string> SlashComments(const std::string& text) {
  std::vector<std::string> lines(1);
  enum { kCode, kLine, kBlock, kString, kChar } state = kCode;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (c == '\n') {
      lines.emplace_back();
      if (state == kLine || state == kString || state == kChar) state = kCode;
      continue;
    }
    switch (state) {
      case kCode:
        if (c == '/' && next == '/') {
          state = kLine;
          ++i;
        } else if (c == '/' && next == '*') {
          state = kBlock;
          ++i;
        } else if (c == '"') {
          state = kString;
        } else if (c == '\'') {
          state = kChar;
        }
        break;
      case kLine:
        lines.back() += c;
        break;
      case kBlock:
        if (c == '*' && next == '/') {
          state = kCode;
          ++i;
          lines.back() += ' ';
        } else {
          lines.back() += c;
        }
        break;
      case kString:
      case kChar:
        if (c == '\\')
          ++i;
        else if (c == (state == kString ? '"' : '\''))
          state = kCode;
        break;
    }
  }
  return lines;
}

// The comment text of each line of a CMake or shell file: from a # at the start of the line or
// after a space, outside a quoted string.
std::vector<std::string> HashComments(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    bool quoted = false;
    std::string comment;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '"' && (i == 0 || line[i - 1] != '\\')) quoted = !quoted;
      if (!quoted && line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
        comment = line.substr(i + 1);
        break;
      }
    }
    lines.push_back(comment);
  }
  return lines;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The file-name patterns a document declares are not the repository's files, each declaration a
// line of its own: `<!-- <kind> files: PATTERN... -->`, the kind one lower-case word.
std::vector<std::string> DeclaredFiles(const std::vector<std::string>& lines) {
  static constexpr std::string_view kOpen = "<!-- ", kFiles = " files:";
  std::vector<std::string> patterns;
  for (const std::string& line : lines) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, kOpen.size(), kOpen) != 0) continue;
    at += kOpen.size();
    const size_t kind = at;
    while (at < line.size() && line[at] >= 'a' && line[at] <= 'z') ++at;
    if (at == kind || line.compare(at, kFiles.size(), kFiles) != 0) continue;
    at += kFiles.size();
    std::istringstream words(line.substr(at, line.find("-->", at) - at));
    for (std::string w; words >> w;) patterns.push_back(w);
  }
  return patterns;
}

// The folders a document names file by file, each with the line that declares them, a line of
// its own: `<!-- folders named file by file: FOLDER/... -->`, each folder from the root.
struct Declared {
  std::string folder;  // with a trailing slash
  int line;
};

std::vector<Declared> FoldersNamedFileByFile(const std::vector<std::string>& lines) {
  static constexpr std::string_view kOpen = "<!-- folders named file by file:";
  std::vector<Declared> folders;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, kOpen.size(), kOpen) != 0) continue;
    const size_t from = at + kOpen.size();
    std::istringstream words(line.substr(from, line.find("-->", from) - from));
    for (std::string w; words >> w;) folders.push_back({w.back() == '/' ? w : w + "/", int(i) + 1});
  }
  return folders;
}

// A row of a layout drawn in a code block (``` fences): a line whose first word, after the first
// words of the nearest lines above it that start further left (its parents), spells a path; the
// row takes in the lines below it that start further right (its description and its own rows),
// up to the next line that starts no further right.
struct Row {
  std::string path;
  int line;
  std::string text;  // the row's lines, joined by spaces
};

std::vector<Row> LayoutRows(const std::vector<std::string>& lines) {
  std::vector<Row> rows;
  std::vector<std::pair<size_t, std::string>> parents;  // indentation, path
  std::vector<std::pair<size_t, size_t>> open;          // indentation, index in rows
  bool fenced = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const size_t indent = line.find_first_not_of(' ');
    if (indent != std::string::npos && line.compare(indent, 3, "```") == 0) {
      fenced = !fenced;
      parents.clear();
      open.clear();
      continue;
    }
    if (!fenced || indent == std::string::npos) continue;
    while (!parents.empty() && parents.back().first >= indent) parents.pop_back();
    while (!open.empty() && open.back().first >= indent) open.pop_back();
    for (const auto& [level, row] : open) rows[row].text.append(" ").append(line, indent);
    const std::string first = line.substr(indent, line.find(' ', indent) - indent);
    const std::string path = (parents.empty() ? std::string() : parents.back().second) + first;
    parents.emplace_back(indent, path);
    open.emplace_back(indent, rows.size());
    rows.push_back({path, int(i) + 1, line.substr(indent)});
  }
  return rows;
}

// For each folder a document names file by file, each tracked entry directly in it (a file, or a
// folder as a whole) that its row leaves out, as <file>:<line of the row>: <path>; and each such
// folder that has no row, at the line that declares it.
void CheckFileByFile(const std::string& file, const std::vector<std::string>& lines,
                     const Tree& tree, int& folders, std::vector<std::string>& out) {
  const std::vector<Declared> declared = FoldersNamedFileByFile(lines);
  if (declared.empty()) return;
  const std::vector<Row> rows = LayoutRows(lines);
  for (const Declared& d : declared) {
    ++folders;
    const auto row =
        std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.path == d.folder; });
    if (row == rows.end()) {
      out.push_back(file + ":" + std::to_string(d.line) + ": " + d.folder +
                    " (named file by file, but no row of it in a code block)");
      continue;
    }
    // The last names the row's words give, a folder's marked with a slash too.
    std::set<std::string> named;
    for (const Word& w : WordsOf(row->text))
      for (const std::string& path : SpellOut(w.text)) {
        if (path.empty() || path == "/") continue;
        const std::string base = Names(path).back();
        named.insert(base);
        if (path.back() == '/' || w.backticked) named.insert(base + "/");
      }
    for (const std::string& entry : tree.Children(d.folder))
      if (named.count(entry) == 0)
        out.push_back(file + ":" + std::to_string(row->line) + ": " + d.folder + entry +
                      " (left out of the row of " + d.folder + ")");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <repository>\n", argv[0]);
    return 2;
  }
  const fs::path root = fs::canonical(argv[1]);
  std::vector<std::string> files;
  std::string error;
  if (!TrackedFiles(root, files, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }

  const Ignored ignored = ReadIgnored(root);
  const Tree tree(files);
  std::vector<Mention> mentions;
  std::vector<std::string> leftOut;
  int texts = 0, folders = 0;
  for (const std::string& rel : files) {
    const fs::path full = root / rel;
    if (!fs::is_regular_file(full)) continue;
    const std::string ext = Extension(full.filename().string());
    TextKind kind = KindOfExtension(ext);
    if (kind == TextKind::kNone && !ext.empty()) continue;
    const std::string text = ReadFile(full);
    if (kind == TextKind::kNone && text.rfind("#!", 0) == 0) kind = TextKind::kHash;
    if (kind == TextKind::kNone) continue;
    std::vector<std::string> lines, declared;
    if (kind == TextKind::kDocument) {
      lines = Lines(text);
      declared = DeclaredFiles(lines);
      CheckFileByFile(rel, lines, tree, folders, leftOut);
    } else {
      lines = kind == TextKind::kSlashes ? SlashComments(text) : HashComments(text);
    }
    ++texts;
    for (size_t i = 0; i < lines.size(); ++i)
      Scan(rel, int(i) + 1, lines[i], tree, ignored, declared, mentions);
  }

  std::vector<std::string> stale;
  for (const Mention& m : mentions)
    if (!tree.Holds(m.path))
      stale.push_back(m.file + ":" + std::to_string(m.line) + ": " + m.path +
                      (m.word.empty() ? "" : " (in " + m.word + ")"));
  const size_t staleCount = stale.size();
  stale.insert(stale.end(), leftOut.begin(), leftOut.end());
  std::sort(stale.begin(), stale.end());
  for (const std::string& s : stale) std::printf("%s\n", s.c_str());
  std::printf(
      "%zu path mentions in %d texts, %zu naming no path that git tracks here; "
      "%d folders named file by file, %zu of their entries left out of their rows\n",
      mentions.size(), texts, staleCount, folders, leftOut.size());
  return stale.empty() ? 0 : 1;
}
