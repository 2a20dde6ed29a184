// Shared by the library's tests: a temporary folder, whole files, and the options document of a
// small machine whose files live in the folder.
#pragma once

#include <boost/json.hpp>

#include "common/testing/files.h"
#include "common/testing/temp_dir.h"

namespace guestvm_test {

using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// All ten keys: a 1 MiB root image (created), the other files named but not created, 1 processor,
// 1 GiB, no shares, no console logs.
boost::json::object machineOptions(const TempDir& dir);

}  // namespace guestvm_test
