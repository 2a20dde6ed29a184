// Decoding of the VM options document.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <functional>

#include "vm/Sources/Framework/Error.h"
#include "vm/Sources/GuestVM/VMOptions.h"

namespace {

using guestvm::VMOptions;
namespace json = boost::json;

// Feeds option documents to VMOptions::decode and checks the resulting fields or the exact error
// text. Most tests start from this complete, valid document and change a few keys, so that a
// failure can be traced to the change. Documents are serialized first, so decoding always sees
// text, as it does in use. The failure helpers reduce the outcome to a string, empty on success.
json::object fullDocument() {
  return {
      {"bundlePath", "/b"},
      {"rootfsImg", "/b/root.img"},
      {"sessiondataImg", "/b/session.img"},
      {"efiVars", "/b/efi"},
      {"machineIdentifier", "/b/id"},
      {"cpus", 2},
      {"memoryGB", 4},
      {"fsShares",
       json::array{json::object{{"tag", "home"}, {"hostPath", "/h"}, {"readOnly", true}}}},
      {"consoleLogPath", "/b/console.log"},
      {"kernelConsoleLogPath", "/b/kernel.log"},
  };
}

VMOptions decode(const json::object& document) {
  return VMOptions::decode(json::serialize(document));
}

// The description of the decoding failure, or "" when the document decodes.
std::string failure(const std::string& text) {
  try {
    VMOptions::decode(text);
    return "";
  } catch (const vz::Error& e) {
    // Checked here so that each rejected document in these tests also proves the error's domain.
    EXPECT_EQ(e.domain(), "GuestVM");
    return e.description();
  }
}

std::string failure(const json::object& document) {
  return failure(json::serialize(document));
}

TEST(VMOptionsTest, DecodesEveryKey) {
  const VMOptions opts = decode(fullDocument());
  EXPECT_EQ(opts.bundlePath, "/b");
  EXPECT_EQ(opts.rootfsImg, "/b/root.img");
  EXPECT_EQ(opts.sessiondataImg, "/b/session.img");
  EXPECT_EQ(opts.efiVars, "/b/efi");
  EXPECT_EQ(opts.machineIdentifier, "/b/id");
  EXPECT_EQ(opts.cpus, 2);
  EXPECT_EQ(opts.memoryGB, 4);
  // ASSERT stops the test before the indexing below could run past an empty list.
  ASSERT_EQ(opts.fsShares.size(), 1u);
  EXPECT_EQ(opts.fsShares[0].tag, "home");
  EXPECT_EQ(opts.fsShares[0].hostPath, "/h");
  EXPECT_TRUE(opts.fsShares[0].readOnly);
  EXPECT_EQ(opts.consoleLogPath, "/b/console.log");
  EXPECT_EQ(opts.kernelConsoleLogPath, "/b/kernel.log");
}

TEST(VMOptionsTest, EveryRequiredKeyMissingOrNullFails) {
  for (const char* key : {"bundlePath", "rootfsImg", "sessiondataImg", "efiVars",
                          "machineIdentifier", "cpus", "memoryGB", "fsShares"}) {
    auto document = fullDocument();
    document.erase(key);
    EXPECT_EQ(failure(document), std::string("missing key \"") + key + "\"") << key;
    // The assignment puts the erased key back with a null value. Both forms must give the same
    // message, for example: missing key "cpus".
    document[key] = nullptr;
    EXPECT_EQ(failure(document), std::string("missing key \"") + key + "\"") << key;
  }
}

TEST(VMOptionsTest, OptionalLogPathsMayBeAbsentOrNull) {
  auto document = fullDocument();
  document.erase("consoleLogPath");
  // For an optional key null means absent, whereas for a required key it is an error. A value of
  // the wrong type is refused for both, as the "log path as number" case shows.
  document["kernelConsoleLogPath"] = nullptr;
  const VMOptions opts = decode(document);
  EXPECT_FALSE(opts.consoleLogPath);
  EXPECT_FALSE(opts.kernelConsoleLogPath);
}

TEST(VMOptionsTest, ValuesAndTheirOutcome) {
  struct Case {
    const char* name;
    std::function<void(json::object&)> change;
    std::string problem;  // "" when the document decodes
  };
  // Decoding checks type and range, not sense: -2 processors and zero memory pass here and are
  // clamped or rejected at construction. A double is accepted when it is whole, so 3.0 passes and
  // 4.5 does not. 2^63 is one more than a signed 64-bit integer holds. Memory stops at 2^34 - 1 =
  // 17179869183 GiB, because 2^34 GiB would be 2^64 bytes, one too many for an unsigned 64-bit
  // count.
  const Case cases[] = {
      {"extra key ignored", [](auto& d) { d["gpu"] = true; }, ""},
      {"negative cpus", [](auto& d) { d["cpus"] = -2; }, ""},
      {"whole double cpus", [](auto& d) { d["cpus"] = 3.0; }, ""},
      {"fractional cpus", [](auto& d) { d["cpus"] = 4.5; },
       "key \"cpus\": expected a whole number that fits 64 bits"},
      {"cpus as string", [](auto& d) { d["cpus"] = "4"; },
       "key \"cpus\": expected a whole number that fits 64 bits"},
      {"cpus beyond 64 bits", [](auto& d) { d["cpus"] = uint64_t{1} << 63; },
       "key \"cpus\": expected a whole number that fits 64 bits"},
      {"largest memory", [](auto& d) { d["memoryGB"] = (int64_t{1} << 34) - 1; }, ""},
      {"zero memory decodes", [](auto& d) { d["memoryGB"] = 0; }, ""},
      {"negative memory", [](auto& d) { d["memoryGB"] = -1; },
       "key \"memoryGB\": must be between 0 and 17179869183"},
      {"memory of 2^34 GiB", [](auto& d) { d["memoryGB"] = int64_t{1} << 34; },
       "key \"memoryGB\": must be between 0 and 17179869183"},
      {"path as number", [](auto& d) { d["efiVars"] = 7; }, "key \"efiVars\": expected a string"},
      {"log path as number", [](auto& d) { d["consoleLogPath"] = 7; },
       "key \"consoleLogPath\": expected a string"},
      {"shares not an array", [](auto& d) { d["fsShares"] = json::object{}; },
       "key \"fsShares\": expected an array"},
      {"share not an object", [](auto& d) { d["fsShares"] = json::array{"x"}; },
       "fsShares[0]: expected an object"},
      {"share without readOnly",
       [](auto& d) {
         // readOnly has no default, so a share that leaves it out is refused. The message starts
         // with the share's index in the array.
         d["fsShares"] = json::array{json::object{{"tag", "t"}, {"hostPath", "/h"}}};
       },
       "fsShares[0]: missing key \"readOnly\""},
      {"share without tag",
       [](auto& d) {
         d["fsShares"] = json::array{json::object{{"hostPath", "/h"}, {"readOnly", false}}};
       },
       "fsShares[0]: missing key \"tag\""},
      {"readOnly as number",
       [](auto& d) {
         // Numbers are not taken as booleans, so 1 does not stand for true. The message joins the
         // share's position and the key's problem.
         d["fsShares"] =
             json::array{json::object{{"tag", "t"}, {"hostPath", "/h"}, {"readOnly", 1}}};
       },
       "fsShares[0]: key \"readOnly\": expected true or false"},
  };
  for (const Case& c : cases) {
    // A fresh document for each case, so that changes do not add up from one case to the next.
    auto document = fullDocument();
    c.change(document);
    EXPECT_EQ(failure(document), c.problem) << c.name;
  }
}

TEST(VMOptionsTest, TextThatIsNotAnObjectFails) {
  // Empty text is a parse error, not an empty document. Only the start is compared, as details of
  // the parse error may follow it.
  EXPECT_TRUE(failure("").starts_with("the options are not valid JSON: "));
  EXPECT_TRUE(failure("{\"cpus\": ").starts_with("the options are not valid JSON: "));
  // The byte 0xff cannot occur in valid UTF-8, so the parser refuses the string even though the
  // JSON around it is well formed.
  EXPECT_TRUE(
      failure("{\"bundlePath\": \"\xff\"}").starts_with("the options are not valid JSON: "));
  // Valid JSON of another kind gets past the parser and fails on the type of its top-level value,
  // hence the different message. That includes null, which is not treated as an empty document.
  EXPECT_EQ(failure("[1, 2]"), "the options must be a JSON object");
  EXPECT_EQ(failure("null"), "the options must be a JSON object");
}

}  // namespace
