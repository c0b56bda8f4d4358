/* The write floor of the call benchmark: a bare program that writes a recorded call's bytes
   to its standard output in the given pieces. Usage: floor_write FILE END...; each END is the
   offset where a piece ends. */

#include <stdlib.h>

#include "floor_bytes.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  size_t size = 0;
  char* bytes = ReadBytes(argv[1], &size);
  if (bytes == NULL) return 1;
  size_t done = 0;
  for (int i = 2; i < argc; ++i) {
    size_t end = strtoul(argv[i], NULL, 10);
    if (end > size || end < done) return 1;
    if (!WriteRange(bytes, done, end)) return 1;
    done = end;
  }
  return 0;
}
