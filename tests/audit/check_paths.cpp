// Audit of the repository paths named in text, run by the test audit.paths as
//   torvel_check_paths <repository> [--pending <file>:<path>]...
// Every path that a comment in src/ or tests/, or a document in docs/ or the README, names must
// exist; each that does not is printed as <file>:<line>: <path>, and the audit fails.
//
// What names a path: a run of the characters [A-Za-z0-9_.*+/-] standing as a word of its own
// (after the start of the line, a space or an opening quote, backtick, parenthesis or bracket;
// before the end, a space, a closing one of those or punctuation), less its trailing full stops,
// that either
//   - holds a slash, does not begin with one (an absolute path is not the repository's), and ends
//     in a file extension that a file of the repository carries (simd/team.h), begins with an
//     entry of the repository's root (scripts/install-deps, tests/simd/), or ends in a slash
//     after lower-case names (simd/, a folder); or
//   - is a file name alone with the extension of a file under src/ or docs/ (team.h).
// So arithmetic and prose stay out (N/2, float/double, pi/4: no extension, no root entry, no
// folder; n/(2R): not a word of its own), and so do system headers and placeholders (<omp.h>,
// <dir>/lib: the angle bracket is no word boundary), paths under what .gitignore lists
// (build/default/..., compile_commands.json: outputs of a build), and in a document the files of
// a walkthrough that it declares as examples with a comment `<!-- example files: PATTERN... -->`
// (patterns of file names, `*` for any run of characters).
//
// Where it must exist: a path that begins with an entry of the root, from the root; any other
// wherever it ends a path of the tree (simd/team.h is src/path/simd/team.h, a folder named with a
// trailing slash must be a folder), `*` matching within one name; a path beginning with ./ or ../
// from the folder of the text that names it.
//
// --pending <file>:<path> reports a mention of <path> in <file> without failing: a temporary
// allowance for a stale mention that another change in flight mends.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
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
  std::string path;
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

class Tree {
 public:
  Tree(const fs::path& root, const Ignored& ignored) {
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
      const std::vector<std::string> names =
          Split(fs::relative(it->path(), root).generic_string(), '/');
      if (names[0] == ".git" || ignored.Matches(names)) {
        if (it->is_directory()) it.disable_recursion_pending();
        continue;
      }
      entries_.push_back({names, it->is_directory()});
      if (names.size() == 1) rootNames_.insert(names[0]);
      if (!it->is_directory()) {
        const std::string ext = Extension(names.back());
        if (ext.empty()) continue;
        extensions_.insert(ext);
        if (names[0] == "src" || names[0] == "docs") nameExtensions_.insert(ext);
      }
    }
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

  bool RootName(const std::string& name) const { return rootNames_.count(name) > 0; }
  bool FileExtension(const std::string& ext) const { return extensions_.count(ext) > 0; }
  bool NameExtension(const std::string& ext) const { return nameExtensions_.count(ext) > 0; }
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
  std::set<std::string> rootNames_, extensions_, nameExtensions_;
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
         c == ']' || c == '}' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?';
}

bool LowerName(const std::string& name) {
  if (name.empty() || !(name[0] >= 'a' && name[0] <= 'z')) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
  });
}

// Whether a word names a path of the repository (the rules above).
bool NamesPath(const std::string& w, const Tree& tree, const Ignored& ignored) {
  if (w.empty() || w[0] == '/' || w.find("//") != std::string::npos) return false;
  const bool folder = w.back() == '/';
  const std::vector<std::string> names = Names(w);
  if (std::any_of(names.begin(), names.end(), [](const std::string& n) { return n.empty(); }))
    return false;
  if (ignored.Matches(names)) return false;
  const std::string ext = Extension(names.back());
  if (names.size() == 1 && !folder) return !ext.empty() && tree.NameExtension(ext);
  if (!folder && !ext.empty() && tree.FileExtension(ext)) return true;
  if (tree.RootName(names[0])) return true;
  return folder && std::all_of(names.begin(), names.end(), LowerName);
}

// The words of a line that name paths.
void Scan(const std::string& file, int line, std::string_view text, const Tree& tree,
          const Ignored& ignored, const std::vector<std::string>& examples,
          std::vector<Mention>& out) {
  for (size_t i = 0; i < text.size();) {
    if (!PathChar(text[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && PathChar(text[end])) ++end;
    const bool opened = i == 0 || OpensWord(text[i - 1]);
    const bool closed = end == text.size() || ClosesWord(text[end]);
    std::string word(text.substr(i, end - i));
    i = end;
    while (!word.empty() && word.back() == '.') word.pop_back();
    if (!opened || !closed) continue;
    // A path relative to the text's own folder (a document's link): from the root.
    if (word.rfind("./", 0) == 0 || word.rfind("../", 0) == 0) {
      const std::string resolved =
          (fs::path(file).parent_path() / word).lexically_normal().generic_string();
      if (resolved.rfind("../", 0) == 0) continue;  // outside the repository
      word = resolved;
    }
    if (!NamesPath(word, tree, ignored)) continue;
    const std::string base = Names(word).back();
    if (std::any_of(examples.begin(), examples.end(),
                    [&](const std::string& p) { return Glob(p, base); }))
      continue;
    out.push_back({file, line, word});
  }
}

enum class CommentStyle { kNone, kSlashes, kHash };

CommentStyle StyleOf(const fs::path& p) {
  const std::string ext = p.extension().string();
  if (ext == ".c" || ext == ".cpp" || ext == ".h" || ext == ".def" || ext == ".map")
    return CommentStyle::kSlashes;
  if (ext == ".cmake" || ext == ".sh" || ext == ".txt") return CommentStyle::kHash;
  return CommentStyle::kNone;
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

// The file-name patterns a document declares as its examples, on a line of their own.
std::vector<std::string> ExampleFiles(const std::vector<std::string>& lines) {
  static constexpr std::string_view kOpen = "<!-- example files:";
  std::vector<std::string> patterns;
  for (const std::string& line : lines) {
    const size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, kOpen.size(), kOpen) != 0) continue;
    const size_t close = line.find("-->", at);
    std::istringstream words(line.substr(at + kOpen.size(), close - at - kOpen.size()));
    for (std::string w; words >> w;) patterns.push_back(w);
  }
  return patterns;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <repository> [--pending <file>:<path>]...\n", argv[0]);
    return 2;
  }
  const fs::path root = fs::canonical(argv[1]);
  std::vector<std::pair<std::string, std::string>> pending;
  for (int a = 2; a < argc; a += 2) {
    const std::string item = a + 1 < argc ? argv[a + 1] : "";
    const size_t colon = item.find(':');
    if (std::string_view(argv[a]) != "--pending" || colon == std::string::npos) {
      std::fprintf(stderr, "expected --pending <file>:<path>, not %s\n", argv[a]);
      return 2;
    }
    pending.emplace_back(item.substr(0, colon), item.substr(colon + 1));
  }

  const Ignored ignored = ReadIgnored(root);
  const Tree tree(root, ignored);
  std::vector<Mention> mentions;
  int texts = 0;
  for (const Entry& e : tree.Entries()) {
    if (e.folder) continue;
    std::string rel;
    for (const std::string& n : e.names) rel += (rel.empty() ? "" : "/") + n;
    const fs::path full = root / rel;
    std::vector<std::string> lines, examples;
    if (e.names[0] == "src" || e.names[0] == "tests") {
      const CommentStyle style = StyleOf(full);
      if (style == CommentStyle::kNone) continue;
      const std::string text = ReadFile(full);
      lines = style == CommentStyle::kSlashes ? SlashComments(text) : HashComments(text);
    } else if ((e.names[0] == "docs" && full.extension() == ".md") || rel == "README.md") {
      lines = Lines(ReadFile(full));
      examples = ExampleFiles(lines);
    } else {
      continue;
    }
    ++texts;
    for (size_t i = 0; i < lines.size(); ++i)
      Scan(rel, int(i) + 1, lines[i], tree, ignored, examples, mentions);
  }

  std::vector<std::string> stale, allowed;
  std::set<std::pair<std::string, std::string>> pendingSeen;
  for (const Mention& m : mentions) {
    if (tree.Holds(m.path)) continue;
    const std::string where = m.file + ":" + std::to_string(m.line) + ": " + m.path;
    const auto p = std::find(pending.begin(), pending.end(), std::make_pair(m.file, m.path));
    if (p != pending.end()) {
      allowed.push_back(where);
      pendingSeen.insert(*p);
    } else {
      stale.push_back(where);
    }
  }
  std::sort(stale.begin(), stale.end());
  std::sort(allowed.begin(), allowed.end());
  for (const std::string& s : allowed) std::printf("pending (allowed for now): %s\n", s.c_str());
  for (const auto& p : pending)
    if (!pendingSeen.count(p))
      std::printf("pending allowance no longer needed: %s:%s\n", p.first.c_str(), p.second.c_str());
  for (const std::string& s : stale) std::printf("%s\n", s.c_str());
  std::printf("%zu path mentions in %d texts, %zu naming no path of the repository\n",
              mentions.size(), texts, stale.size());
  return stale.empty() ? 0 : 1;
}
