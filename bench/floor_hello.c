/* The floor of the start-up benchmark: the classic C hello-world program, the least a
   program that starts and writes its first bytes can cost. */

#include <stdio.h>

int main(void) {
  fputs("Hello, world!\n", stdout);
  return 0;
}
