/*
 * Tests that resources are found by name and type regardless of case. A stream over a resource
 * reads exactly its bytes and then stops, and refuses writes. A missing name raises EResNotFound
 * with a message naming it.
 */
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <cstring>

using platform::FindResource;
using platform::TResourceStream;

TEST(Resources, FoundByNameAndTypeWithoutRegardToCase) {
  const auto* Upper = FindResource("E13B_3", "USERDATA");
  ASSERT_NE(Upper, nullptr);
  EXPECT_EQ(FindResource("e13b_3", "userdata"), Upper);
  EXPECT_EQ(FindResource("E13b_3", "UserData"), Upper);
  EXPECT_EQ(FindResource("E13B_3", "BITMAP"), nullptr);
  EXPECT_EQ(FindResource("E13B_14", "USERDATA"), nullptr);
  // An empty name matches nothing.
  EXPECT_EQ(FindResource("", "USERDATA"), nullptr);
}

TEST(Resources, StreamReadsTheWholeResource) {
  TResourceStream Stream("e13b_0", "USERDATA");
  const auto* Entry = FindResource("E13B_0", "USERDATA");
  ASSERT_EQ(Stream.Size(), int64_t(Entry->Size));
  std::vector<uint8_t> Bytes(Entry->Size);
  Stream.ReadBuffer(Bytes.data(), int64_t(Bytes.size()));
  EXPECT_EQ(std::memcmp(Bytes.data(), Entry->Data, Bytes.size()), 0);
  uint8_t More;
  // At the end a read returns 0 bytes rather than failing.
  EXPECT_EQ(Stream.Read(&More, 1), 0);
  EXPECT_THROW(Stream.Write(&More, 1), rtl::EWriteError);  // resources are read-only
}

TEST(Resources, MissingResourceRaisesNotFound) {
  try {
    TResourceStream Stream("NOPE", "USERDATA");
    // This line is reached only if the constructor did not throw.
    FAIL();
  } catch (const platform::EResNotFound& E) {
    EXPECT_STREQ(E.what(), "Resource NOPE not found");
  }
}
