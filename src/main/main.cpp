#include <cstdio>

int main() {
  std::puts("Varnel");
  return 0;
}
