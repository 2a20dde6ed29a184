/*
 * Copies well-formed sequences through unchanged and writes one replacement character for each
 * ill-formed one.
 */
#include "vm/Sources/GuestVM/Utf8Text.h"

#include "common/text/utf8.h"

namespace guestvm {

std::string repairUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const utf8::Decoded decoded = utf8::decode(bytes, i);
    if (decoded.status == utf8::Status::Valid) {
      out.append(bytes.substr(i, decoded.length));
    } else {
      out.append(utf8::kReplacementCharacterText);
    }
    // An ill-formed sequence is skipped by its own length, so decoding resumes right after it.
    i += decoded.length;
  }
  return out;
}

}  // namespace guestvm
