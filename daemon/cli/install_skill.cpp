/*
 * Installs the embedded skill and lists the folders that Install returned; an empty list is
 * reported as a notice, with exit status 0 too.
 */
#include <stdio.h>

#include "daemon/cli/commands.h"
#include "daemon/internal/skillinstall/install.h"

namespace cli {

int cmdInstallSkill() {
  const auto installed = skillinstall::Install(skillinstall::embeddedSkill());
  if (installed.empty()) {
    ::puts("no agent runtimes detected; nothing installed");
    return 0;
  }
  ::printf("installed %s skill into:\n", skillinstall::kSkillName);
  for (const auto& dir : installed) ::printf("  %s\n", dir.c_str());
  return 0;
}

}  // namespace cli
