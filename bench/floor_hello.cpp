// The floor of the start-up benchmark: the classic C++ hello-world program, built and
// linked the way the door is.

#include <iostream>

int main() {
  std::cout << "Hello, world!\n";
  return 0;
}
