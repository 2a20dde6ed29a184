# Writes a C++ source that defines an skillinstall::EmbeddedTree accessor holding every file
# below BASE_DIR/ROOT, each under its path relative to BASE_DIR ("skill/SKILL.md").
# Run as: cmake -DBASE_DIR=... -DROOT=... -DFUNCTION=... -DOUTPUT=... -P EmbedTree.cmake

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${BASE_DIR}" "${BASE_DIR}/${ROOT}/*")
list(SORT files)

set(arrays "")
set(entries "")
set(index 0)
foreach(path IN LISTS files)
  file(READ "${BASE_DIR}/${path}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # A trailing zero keeps empty files legal; it is not part of the data.
  string(APPEND arrays "constexpr unsigned char kFile${index}[] = {${bytes}0};\n")
  string(APPEND entries
    "      {\"${path}\", {reinterpret_cast<const char*>(kFile${index}), sizeof kFile${index} - 1}},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE "${OUTPUT}.tmp" "// Generated from ${ROOT}/ at build time; do not edit.
#include \"daemon/internal/skillinstall/embedded_tree.h\"

namespace skillinstall {
namespace {
${arrays}}  // namespace

const EmbeddedTree& ${FUNCTION}() {
  static const EmbeddedTree tree({
${entries}  });
  return tree;
}

}  // namespace skillinstall
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
