// The skill installer over a temporary home folder, and the embedded documents themselves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "common/testing/files.h"
#include "common/testing/temp_dir.h"
#include "daemon/internal/skillinstall/install.h"

namespace {

namespace fs = std::filesystem;
using skillinstall::embeddedSkill;
using skillinstall::Install;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

const std::vector<std::string> kDocuments = {"SKILL.md", "references/operations.md"};

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky. When
// stat fails, the zeroed struct gives 0 besides the recorded failure.
unsigned modeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Every entry below root as "relative path" -> "d" or the file's bytes.
std::map<std::string, std::string> snapshotOf(const fs::path& root) {
  std::map<std::string, std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const auto rel = fs::relative(e.path(), root).string();
    entries[rel] = e.is_directory() ? "d" : readFile(e.path());
  }
  return entries;
}

// Each test gets a fixture, and so a home folder, of its own. HOME and the umask belong to the
// whole process and are not put back afterwards, so SetUp sets both again each time; one test
// unsets HOME.
class SkillInstall : public ::testing::Test {
 protected:
  // A umask of 022 turns 0777 into 0755 and 0666 into 0644; fixing it keeps the expected modes
  // free of the caller's setting.
  void SetUp() override {
    ::umask(022);
    ::setenv("HOME", home.str().c_str(), 1);
  }

  void makeDir(const std::string& rel) { fs::create_directories(home.path() / rel); }

  std::string target(const std::string& skillsDir) const {
    return (home.path() / skillsDir / "velto-tabrelay").string();
  }

  // The installed folder holds exactly the embedded documents with the promised modes.
  void expectInstalled(const std::string& skillsDir) const {
    // Extra files are not looked for, which lets the second-run test call this with its own files
    // in the folder.
    const fs::path dir = target(skillsDir);
    EXPECT_EQ(modeOf(dir), 0755u);
    EXPECT_EQ(modeOf(dir / "references"), 0755u);
    for (const auto& doc : kDocuments) {
      EXPECT_EQ(readFile(dir / doc), *embeddedSkill().read("skill/" + doc)) << dir / doc;
      EXPECT_EQ(modeOf(dir / doc), 0644u) << dir / doc;
    }
  }

  TempDir home;
};

// The folders are made in the opposite order, so the result must follow the installer's list and
// not the time of creation. The missing skills folder is created too, with mode 0755.
TEST_F(SkillInstall, RuntimesWithoutSkillsFolderGetOneEachInDetectionOrder) {
  makeDir(".cursor");
  makeDir(".claude");
  const auto installed = Install(embeddedSkill());
  EXPECT_EQ(installed,
            (std::vector<std::string>{target(".claude/skills"), target(".cursor/skills")}));
  expectInstalled(".claude/skills");
  expectInstalled(".cursor/skills");
  EXPECT_EQ(modeOf(home.path() / ".claude/skills"), 0755u);
}

TEST_F(SkillInstall, AllSixRuntimesInTheirFixedOrder) {
  const std::vector<std::string> skillDirs = {".claude/skills", "Documents/velto/skills",
                                              ".velto/skills",  ".kimi/skills",
                                              ".cursor/skills", ".codex/skills"};
  // Makes only the parent, such as Documents/velto for Documents/velto/skills: that folder is the
  // sign that a runtime is present.
  for (const auto& dir : skillDirs) makeDir(fs::path(dir).parent_path().string());
  makeDir("Documents/other");  // not a runtime
  std::vector<std::string> expected;
  for (const auto& dir : skillDirs) expected.push_back(target(dir));
  EXPECT_EQ(Install(embeddedSkill()), expected);
  for (const auto& dir : skillDirs) expectInstalled(dir);
  EXPECT_FALSE(fs::exists(home.path() / "Documents/other/skills"));
}

TEST_F(SkillInstall, NoRuntimeWritesNothing) {
  makeDir("Documents");  // the parent of a candidate's parent is not enough
  EXPECT_TRUE(Install(embeddedSkill()).empty());
  // The snapshot also catches folders that were created and left empty.
  EXPECT_EQ(snapshotOf(home.path()), (std::map<std::string, std::string>{{"Documents", "d"}}));
}

TEST_F(SkillInstall, NoHomeFolderFindsNothing) {
  ::unsetenv("HOME");
  EXPECT_TRUE(skillinstall::detectSkillDirs().empty());
  ::setenv("HOME", "", 1);
  EXPECT_TRUE(Install(embeddedSkill()).empty());
}

TEST_F(SkillInstall, PlainFileParentIsLeftOutAndOthersInstalled) {
  writeFile(home.path() / ".claude", "not a folder");
  makeDir(".kimi");
  // A "skills" entry that is a plain file fails in the same way.
  writeFile(home.path() / ".velto/skills", "not a folder");
  makeDir(".codex");
  // Both failing runtimes come before the working ones in the fixed order, so a failure must not
  // end the run; it only leaves that folder out of the result.
  EXPECT_EQ(Install(embeddedSkill()),
            (std::vector<std::string>{target(".kimi/skills"), target(".codex/skills")}));
  expectInstalled(".kimi/skills");
  expectInstalled(".codex/skills");
  EXPECT_EQ(readFile(home.path() / ".claude"), "not a folder");
  EXPECT_EQ(readFile(home.path() / ".velto/skills"), "not a folder");
}

TEST_F(SkillInstall, SecondRunReplacesDocumentsAndKeepsOtherFiles) {
  makeDir(".claude");
  ASSERT_EQ(Install(embeddedSkill()).size(), 1u);
  const fs::path dir = target(".claude/skills");
  // The new text is longer than the shipped document, so overwriting without truncating would
  // leave an old tail behind. readFile has finished before writeFile starts, since arguments are
  // evaluated first.
  writeFile(dir / "SKILL.md",
            "edited by hand, longer than nothing at all\n" + readFile(dir / "SKILL.md"));
  writeFile(dir / "notes.txt", "mine");
  writeFile(dir / "references/extra.md", "also mine");

  EXPECT_EQ(Install(embeddedSkill()), std::vector<std::string>{dir.string()});
  expectInstalled(".claude/skills");
  EXPECT_EQ(readFile(dir / "notes.txt"), "mine");
  EXPECT_EQ(readFile(dir / "references/extra.md"), "also mine");
  const auto entries = snapshotOf(dir);
  // SKILL.md, notes.txt, references, references/extra.md and references/operations.md: a leftover
  // temporary file would make it six.
  EXPECT_EQ(entries.size(), 5u);
}

// A tree without "skill" must be turned down before anything is created, so even the skills folder
// stays absent.
TEST_F(SkillInstall, TreeWithoutSkillRootInstallsNothing) {
  makeDir(".claude");
  const skillinstall::EmbeddedTree other(
      std::vector<skillinstall::EmbeddedFile>{{"docs/README.md", "x"}});
  EXPECT_TRUE(Install(other).empty());
  EXPECT_FALSE(fs::exists(home.path() / ".claude/skills"));
}

TEST(EmbeddedTree, WalksParentsFirstInLexicalOrder) {
  const skillinstall::EmbeddedTree tree({{"skill/b/z.md", "1"},
                                         {"skill/a-c.md", "2"},
                                         {"skill/a/y.md", "3"},
                                         {"skill/B.md", "4"},
                                         {"other/x.md", "5"}});
  const auto entries = tree.walk("skill");
  ASSERT_TRUE(entries);
  std::vector<std::string> order;
  for (const auto& e : *entries) order.push_back(e.path + (e.isDir ? "/" : ""));
  EXPECT_EQ(order, (std::vector<std::string>{"skill/", "skill/B.md", "skill/a/", "skill/a/y.md",
                                             "skill/a-c.md", "skill/b/", "skill/b/z.md"}));
  EXPECT_EQ(tree.read("skill/a/y.md"), "3");
  EXPECT_FALSE(tree.read("skill/a"));
  EXPECT_FALSE(tree.walk("skil"));
}

TEST(EmbeddedSkill, HoldsTheSourceDocumentsByteForByte) {
  const auto entries = embeddedSkill().walk("skill");
  ASSERT_TRUE(entries);
  std::vector<std::string> order;
  for (const auto& e : *entries) order.push_back(e.path);
  EXPECT_EQ(order, (std::vector<std::string>{"skill", "skill/SKILL.md", "skill/references",
                                             "skill/references/operations.md"}));
  for (const auto& doc : kDocuments) {
    // Read from the source tree when the test runs, so an embedded copy that is out of date fails
    // here.
    const auto source = readFile(fs::path(SKILL_SOURCE_DIR) / doc);
    ASSERT_FALSE(source.empty()) << doc;
    EXPECT_EQ(*embeddedSkill().read("skill/" + doc), source) << doc;
  }
}

// The front matter is a "---" block of "key: value" lines whose values are YAML plain scalars.
TEST(EmbeddedSkill, FrontMatterNamesTheSkillAndDescribesIt) {
  const std::string text(*embeddedSkill().read("skill/SKILL.md"));
  ASSERT_TRUE(text.starts_with("---\n"));
  // Starts at the newline that ends the opening marker, so an empty block is found as well.
  const size_t end = text.find("\n---\n", 3);
  ASSERT_NE(end, std::string::npos);
  std::map<std::string, std::string> fields;
  // For "---\na: b\n---\n" end is 8, and the 5 characters from index 4 are "a: b" with its
  // newline.
  std::istringstream block(text.substr(4, end - 3));
  for (std::string line; std::getline(block, line);) {
    const size_t colon = line.find(": ");
    ASSERT_NE(colon, std::string::npos) << line;
    const auto key = line.substr(0, colon);
    const auto value = line.substr(colon + 2);
    ASSERT_FALSE(value.empty()) << key;
    EXPECT_EQ(value.find(": "), std::string::npos) << key << " would not parse as a plain scalar";
    EXPECT_EQ(value.find(" #"), std::string::npos) << key << " would be cut by a comment";
    // Stricter than YAML for '-', '?' and ':', which may begin a plain scalar when a non-space
    // character follows.
    EXPECT_EQ(std::string("-?:,[]{}#&*!|>'\"%@`").find(value[0]), std::string::npos) << key;
    EXPECT_TRUE(fields.emplace(key, value).second) << "duplicate " << key;
  }
  EXPECT_EQ(fields.size(), 2u);
  // The same name as the folder that target() expects the skill to be installed in.
  EXPECT_EQ(fields["name"], "velto-tabrelay");
  for (const char* word : {"Chrome", "Edge", "screenshot", "URL", "browser"}) {
    EXPECT_NE(fields["description"].find(word), std::string::npos) << word;
  }
}

}  // namespace
