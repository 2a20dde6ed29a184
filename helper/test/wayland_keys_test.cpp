// The Linux key codes the Wayland backends send to their compositors.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include "helper/platform/wayland/linux_keys.h"

namespace {

using platform::wayland::keysTyping;
using platform::wayland::linuxKeyCode;
using platform::wayland::modifierKeys;

TEST(WaylandKeys, VirtualKeysHaveTheirLinuxCodes) {
  // Virtual key 0x00 is a real key, so a key without a Linux code has to be nullopt, not zero.
  const struct {
    std::uint16_t virtualKey;
    std::optional<std::uint32_t> linux;
  } cases[] = {{0x00, KEY_A},    {0x24, KEY_ENTER}, {0x35, KEY_ESC},    {0x33, KEY_BACKSPACE},
               {0x7D, KEY_DOWN}, {0x7A, KEY_F1},    {0x75, KEY_DELETE}, {0x0A, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(linuxKeyCode(c.virtualKey), c.linux) << c.virtualKey;
}

TEST(WaylandKeys, AsciiIsTypedWithShiftWhereTheUsLayoutNeedsIt) {
  // Shifted characters share the key of their unshifted partner: '!' is KEY_1 with shift, '_' is
  // KEY_MINUS with shift.
  const auto keys = keysTyping(u"aZ7!~ _\n");
  ASSERT_TRUE(keys.has_value());
  const std::vector<std::pair<std::uint32_t, bool>> expected = {
      {KEY_A, false},    {KEY_Z, true},      {KEY_7, false},    {KEY_1, true},
      {KEY_GRAVE, true}, {KEY_SPACE, false}, {KEY_MINUS, true}, {KEY_ENTER, false}};
  // Asserted, not expected, because the loop indexes `keys` by the expected size.
  ASSERT_EQ(keys->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ((*keys)[i].code, expected[i].first) << i;
    EXPECT_EQ((*keys)[i].shift, expected[i].second) << i;
  }
  // One character without a key makes the whole result absent, so a text is never half typed.
  EXPECT_FALSE(keysTyping(u"caf\u00e9").has_value());
}

TEST(WaylandKeys, ModifierFlagsPressTheirKeys) {
  // Vectors compare in order, so this also fixes shift before meta.
  EXPECT_EQ(modifierKeys(platform::kEventFlagMaskShift | platform::kEventFlagMaskCommand),
            (std::vector<std::uint32_t>{KEY_LEFTSHIFT, KEY_LEFTMETA}));
  EXPECT_TRUE(modifierKeys(0).empty());
}

}  // namespace
