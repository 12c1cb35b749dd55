#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "common/channel.h"

namespace varnel {
namespace {

TEST(Channel, ManyProducersNothingLostEmptyNeverWaits) {
  Channel<int> ch;
  EXPECT_EQ(ch.try_recv(), std::nullopt);
  std::vector<std::thread> producers;
  for (int t = 0; t < 4; ++t) {
    producers.emplace_back([s = ch.sender(), t] {
      for (int i = 0; i < 500; ++i) s.send(t * 1000 + i);
    });
  }
  for (auto& p : producers) p.join();
  int count = 0;
  int last_of[4] = {-1, -1, -1, -1};
  while (auto v = ch.try_recv()) {
    int t = *v / 1000, i = *v % 1000;
    EXPECT_GT(i, last_of[t]);  // each producer's values arrive in order
    last_of[t] = i;
    ++count;
  }
  EXPECT_EQ(count, 2000);
}

}  // namespace
}  // namespace varnel
