#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "common/guarded.h"

namespace varnel {
namespace {

TEST(Guarded, FailingCriticalSectionMakesValueUnusable) {
  Guarded<int> g(5);
  EXPECT_EQ(g.with([](int& v) { return v * 2; }), 10);
  EXPECT_THROW(g.with([](int& v) {
                 v = 99;  // half-updated when the section fails
                 throw std::runtime_error("boom");
               }),
               std::runtime_error);
  EXPECT_TRUE(g.poisoned());
  bool ran = false;
  EXPECT_FALSE(g.with([&](int&) { ran = true; }));
  EXPECT_EQ(g.with([](int& v) { return v; }), std::nullopt);
  EXPECT_FALSE(ran);
}

TEST(Guarded, SharedReadersAndWriters) {
  SharedGuarded<std::vector<int>> g;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        g.with([](std::vector<int>& v) { v.push_back(1); });
        g.with_shared([](const std::vector<int>& v) { return v.size(); });
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(g.with_shared([](const std::vector<int>& v) { return v.size(); }), 4000u);
}

}  // namespace
}  // namespace varnel
