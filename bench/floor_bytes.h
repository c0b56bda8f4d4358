/* What the floors of the call benchmark share: a recorded call's bytes read whole, and
   writes that hand every byte to standard output. */

#ifndef FLOOR_BYTES_H
#define FLOOR_BYTES_H

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

/* The whole file at path, its length in *size; NULL when it cannot be read. */
static char* ReadBytes(const char* path, size_t* size) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) return NULL;
  size_t room = 65536, used = 0;
  char* bytes = malloc(room);
  for (;;) {
    if (bytes == NULL) break;
    if (used == room) {
      char* bigger = realloc(bytes, room *= 2);
      if (bigger == NULL) {
        free(bytes);
        bytes = NULL;
        break;
      }
      bytes = bigger;
    }
    ssize_t n = read(fd, bytes + used, room - used);
    if (n < 0) {
      free(bytes);
      bytes = NULL;
      break;
    }
    if (n == 0) break;
    used += (size_t)n;
  }
  close(fd);
  *size = used;
  return bytes;
}

/* Writes bytes [from, to) to standard output; 0 when a write failed. */
static int WriteRange(const char* bytes, size_t from, size_t to) {
  while (from < to) {
    ssize_t n = write(1, bytes + from, to - from);
    if (n <= 0) return 0;
    from += (size_t)n;
  }
  return 1;
}

#endif
