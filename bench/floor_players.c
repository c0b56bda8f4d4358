/* The floor of the players' listing: a bare program that reads a player file a piece at a
   time and writes one line per record (place, name, money, last call) to standard output,
   the least a listing of the players can do. Usage: floor_players FILE. */

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

enum { kRecord = 52, kName = 30, kDate = 10, kRecordsAPiece = 1024 };

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  static unsigned char piece[kRecord * kRecordsAPiece];
  size_t used = 0;
  long place = -1; /* records 1 and 2 are the year's best and last month's top */
  for (;;) {
    ssize_t n = read(fd, piece + used, sizeof piece - used);
    if (n < 0) return 1;
    used += (size_t)n;
    size_t at = 0;
    for (; at + kRecord <= used; at += kRecord, ++place) {
      const unsigned char* r = piece + at;
      int money = (int)((unsigned)r[40] | (unsigned)r[41] << 8 | (unsigned)r[42] << 16 |
                        (unsigned)r[43] << 24);
      printf("%5ld  %-30.30s%13d  %.10s\n", place, (const char*)r, money, (const char*)r + kName);
    }
    memmove(piece, piece + at, used - at);
    used -= at;
    if (n == 0) break;
  }
  close(fd);
  return 0;
}
