// Installs the embedded skill documents into the skill folder of every agent runtime found in
// the user's home folder.
#pragma once

#include <string>
#include <system_error>
#include <vector>

#include "daemon/internal/skillinstall/embedded_tree.h"

namespace skillinstall {

// The name of the installed skill folder inside each runtime's skill folder.
inline constexpr char kSkillName[] = "velto-tabrelay";

// The skill folders of the runtimes present in the home folder, in a fixed order. A runtime
// counts as present when the folder holding its "skills" folder exists; "skills" itself may not.
std::vector<std::string> detectSkillDirs();

// Copies the tree below "skill" into each detected folder's "velto-tabrelay" folder and returns
// those it completed, in detection order. A folder that fails is left out; the others go on.
std::vector<std::string> Install(const EmbeddedTree& tree);

// Copies one entry of the walk below "skill" to its place under target: a folder is created
// (0755, with parents), a file written (0644, replacing one of that name).
std::error_code copyEmbedded(const EmbeddedTree& tree, const EmbeddedTree::Entry& entry,
                             const std::string& target);

}  // namespace skillinstall
