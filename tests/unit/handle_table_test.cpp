/*
 * Checks the counting in HandleTable: an object keeps one number, each handleFor call is one
 * handout, and the table drops the object with the release that matches the last handout.
 */
#include "bridge/handle_table.h"

#include <gtest/gtest.h>

#include "bridge/opaque_object.h"

namespace tavrin::bridge {
namespace {

TEST(HandleTable, AnObjectIsKeptUntilEveryHandoutIsReleased) {
  HandleTable table;
  auto object = std::make_shared<OpaqueObject>(1);
  std::weak_ptr<OpaqueObject> watch = object;
  std::uint64_t handle = table.handleFor(object);
  EXPECT_EQ(table.handleFor(object), handle) << "the same object, the same number";
  // From here the table alone keeps the object alive, so watch shows when it lets go.
  object.reset();
  table.release(handle);
  EXPECT_NE(table.object(handle), nullptr) << "one handout is still out";
  table.release(handle);
  EXPECT_EQ(table.object(handle), nullptr);
  EXPECT_TRUE(watch.expired()) << "the table let go of the object";
  table.release(handle);  // one release too many changes nothing
  table.release(12345);

  auto again = std::make_shared<OpaqueObject>(2);
  EXPECT_GT(table.handleFor(again), handle) << "numbers are never used twice";
  EXPECT_EQ(table.size(), 1u);
}

}  // namespace
}  // namespace tavrin::bridge
