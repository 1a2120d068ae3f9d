// The README's and docs' links: every relative link names a file of the
// project, and every #anchor a heading of the page it points to, as GitHub
// makes anchors from headings. Pages move between the README and docs/;
// a link left behind fails here instead of on the reader.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Page {
  std::vector<std::string> lines;  // outside code blocks
};

Page ReadPage(const fs::path& path) {
  Page page;
  std::ifstream in(path);
  bool fenced = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("```", 0) == 0) {
      fenced = !fenced;
      continue;
    }
    if (fenced || line.rfind("    ", 0) == 0 || line.rfind("\t", 0) == 0) continue;
    page.lines.push_back(line);
  }
  return page;
}

// A heading's anchor: lower case, spaces to '-', letters, digits, '-' and
// '_' kept, everything else dropped.
std::string Anchor(const std::string& heading) {
  std::string anchor;
  for (char c : heading) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u)) {
      anchor += static_cast<char>(std::tolower(u));
    } else if (c == ' ' || c == '-') {
      anchor += '-';
    } else if (c == '_') {
      anchor += '_';
    }
  }
  return anchor;
}

std::set<std::string> Anchors(const fs::path& path) {
  std::set<std::string> anchors;
  for (const std::string& line : ReadPage(path).lines) {
    const size_t hashes = line.find_first_not_of('#');
    if (hashes == 0 || hashes == std::string::npos || hashes > 6 || line[hashes] != ' ') continue;
    anchors.insert(Anchor(line.substr(hashes + 1)));
  }
  return anchors;
}

std::vector<fs::path> Pages() {
  std::vector<fs::path> pages = {fs::path(SOURCE_DIR) / "README.md"};
  for (const auto& entry : fs::directory_iterator(fs::path(SOURCE_DIR) / "docs")) {
    if (entry.path().extension() == ".md") pages.push_back(entry.path());
  }
  return pages;
}

TEST(DocsLinks, NameFilesAndHeadingsThatExist) {
  size_t links = 0;
  for (const fs::path& page : Pages()) {
    const std::string name = fs::relative(page, SOURCE_DIR).string();
    for (const std::string& line : ReadPage(page).lines) {
      for (size_t at = line.find("]("); at != std::string::npos; at = line.find("](", at + 2)) {
        const size_t end = line.find(')', at + 2);
        if (end == std::string::npos) break;
        const std::string target = line.substr(at + 2, end - at - 2);
        if (target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0 || target.rfind("mailto:", 0) == 0) continue;
        ++links;
        const size_t hash = target.find('#');
        const std::string file = target.substr(0, hash);
        const fs::path linked = file.empty() ? page : page.parent_path() / file;
        if (!fs::exists(linked)) {
          ADD_FAILURE() << name << ": " << target << " names no file";
          continue;
        }
        if (hash == std::string::npos) continue;
        const std::set<std::string> anchors = Anchors(linked);
        EXPECT_TRUE(anchors.count(target.substr(hash + 1)) != 0) << name << ": " << target << " names no heading";
      }
    }
  }
  EXPECT_GT(links, 0u);
}

}  // namespace
